#include "analyze/assess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analyze/occupancy.h"

namespace hoppath {

const char* verdict_text(verdict v) {
  switch (v) {
    case verdict::more_even:
      return "more even than random";
    case verdict::worse:
      return "worse than random";
    case verdict::consistent:
      break;
  }
  return "consistent with random";
}

verdict judge(double z_free, double p_max_at_least) {
  if (z_free > 3 || p_max_at_least < 0.001) return verdict::worse;
  if (z_free < -3) return verdict::more_even;
  return verdict::consistent;
}

assessment assess(const report_line& r, uint64_t slots) {
  const free_slots ideal = ideal_free_slots(r.derivatives, slots);
  const max_load max = ideal_max_load(r.derivatives, slots, r.max);
  assessment a;
  a.expected_free = ideal.mean;
  a.sd_free = ideal.sd;
  const double diff = static_cast<double>(r.free) - ideal.mean;
  if (ideal.sd > 0) {
    a.z_free = diff / ideal.sd;
  } else if (diff != 0) {
    // No spread at all (n = 0 or 1, or so many keys that no slot can be empty): any
    // difference is infinitely unlikely.
    a.z_free = std::copysign(std::numeric_limits<double>::infinity(), diff);
  }
  a.p_max_at_least = max.p_max_at_least;
  a.expected_at_max = max.expected_at;
  a.v = judge(a.z_free, a.p_max_at_least);
  return a;
}

std::vector<assessment> assess_block(const block& b, uint64_t slots) {
  std::vector<assessment> out;
  for (const report_line& r : b.lines) out.push_back(assess(r, slots));
  return out;
}

std::vector<int> rank(const std::vector<assessment>& a) {
  std::vector<int> order(a.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&a](int x, int y) {
    if (a[x].v != a[y].v) return a[x].v < a[y].v;
    const double zx = std::fabs(a[x].z_free), zy = std::fabs(a[y].z_free);
    if (zx != zy) return zx < zy;
    return a[x].p_max_at_least > a[y].p_max_at_least;
  });
  return order;
}

}  // namespace hoppath
