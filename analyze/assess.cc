#include "analyze/assess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analyze/occupancy.h"

namespace analyze {

const char* VerdictText(Verdict v) {
  switch (v) {
    case Verdict::kMoreEven:
      return "more even than random";
    case Verdict::kWorse:
      return "worse than random";
    case Verdict::kConsistent:
      break;
  }
  return "consistent with random";
}

Verdict Judge(double z_free, double p_max_at_least) {
  if (z_free > 3 || p_max_at_least < 0.001) return Verdict::kWorse;
  if (z_free < -3) return Verdict::kMoreEven;
  return Verdict::kConsistent;
}

Assessment Assess(const Report& report, uint64_t slots) {
  const FreeSlots ideal = IdealFreeSlots(report.derivatives, slots);
  const MaxLoad max = IdealMaxLoad(report.derivatives, slots, report.max);
  Assessment a;
  a.expected_free = ideal.mean;
  a.sd_free = ideal.sd;
  const double diff = static_cast<double>(report.free) - ideal.mean;
  if (ideal.sd > 0) {
    a.z_free = diff / ideal.sd;
  } else if (diff != 0) {
    // No spread at all (n = 0 or 1, or so many keys that no slot can be
    // empty): any difference is infinitely unlikely.
    a.z_free = std::copysign(std::numeric_limits<double>::infinity(), diff);
  }
  a.p_max_at_least = max.p_max_at_least;
  a.expected_at_max = max.expected_at;
  a.verdict = Judge(a.z_free, a.p_max_at_least);
  return a;
}

Assessments AssessBlock(const Block& block, uint64_t slots) {
  Assessments out;
  for (int f = 0; f < kFunctions; ++f) out[f] = Assess(block.reports[f], slots);
  return out;
}

std::array<int, kFunctions> Rank(const Assessments& a) {
  std::array<int, kFunctions> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&a](int x, int y) {
    if (a[x].verdict != a[y].verdict) return a[x].verdict < a[y].verdict;
    const double zx = std::fabs(a[x].z_free), zy = std::fabs(a[y].z_free);
    if (zx != zy) return zx < zy;
    return a[x].p_max_at_least > a[y].p_max_at_least;
  });
  return order;
}

}  // namespace analyze
