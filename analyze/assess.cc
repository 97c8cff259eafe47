#include "analyze/assess.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>
#include <numeric>

#include "analyze/occupancy.h"

namespace hoppath {

const char* verdict_text(verdict v) {
  switch (v) {
    case verdict::too_even:
      return "too even: structured, not random";
    case verdict::worse:
      return "worse than random";
    case verdict::consistent:
      break;
  }
  return "consistent with random";
}

std::string verdict_label(const assessment& a) {
  return std::string(verdict_text(a.v)) + (a.weak ? " (weak)" : "");
}

verdict judge(double z, double p_max_at_least) {
  if (z > 3 || p_max_at_least < 0.001) return verdict::worse;
  if (z < -3) return verdict::too_even;
  return verdict::consistent;
}

const char* decider_text(decider d) {
  switch (d) {
    case decider::pairs:
      return "pairs";
    case decider::max:
      return "max";
    case decider::free:
      break;
  }
  return "free";
}

// Pair i of keys lands in one slot with probability 1/m. Two different pairs are independent
// even when they share a key: given where the shared key went, the other two land with it
// independently. So the count is a sum of C(n, 2) pairwise independent indicators, and its
// variance is the sum of theirs, exactly.
ideal_pairs ideal_pair_count(uint64_t n, uint64_t m) {
  const long double ln = n, lm = m;
  const long double pairs = n < 2 ? 0.0L : ln * (ln - 1) / 2;
  return {static_cast<double>(pairs / lm),
          static_cast<double>(std::sqrt(pairs / lm * (1 - 1 / lm)))};
}

uint64_t max_bound(uint64_t n, uint64_t m, uint64_t free) {
  if (free >= m) return 0;
  const uint64_t used = m - free;
  return n / used + (n % used != 0);
}

uint64_t true_max(const report_line& r, uint64_t m, bool* truncated) {
  constexpr uint64_t kShown = 1000000;  // MAXcollisionsAtSomeSlots keeps six digits
  const uint64_t bound = max_bound(r.derivatives, m, r.free);
  *truncated = r.max < bound;
  if (!*truncated) return r.max;
  const uint64_t above = (bound - r.max + kShown - 1) / kShown;
  return r.max + above * kShown;
}

namespace {

double signed_infinity(double diff) {
  return diff == 0 ? 0 : std::copysign(std::numeric_limits<double>::infinity(), diff);
}

}  // namespace

assessment assess(const report_line& r, uint64_t slots, bool has_pairs, pair_count pairs) {
  assessment a;
  a.max = true_max(r, slots, &a.max_truncated);
  const free_slots ideal = ideal_free_slots(r.derivatives, slots);
  const max_load max = ideal_max_load(r.derivatives, slots, a.max);
  if (!a.max_truncated) a.max = 0;
  a.expected_free = ideal.mean;
  a.sd_free = ideal.sd;
  const double diff = static_cast<double>(r.free) - ideal.mean;
  // No spread at all (n = 0 or 1, or so many keys that no slot can be empty): any difference
  // is infinitely unlikely.
  a.z_free = ideal.sd > 0 ? diff / ideal.sd : signed_infinity(diff);
  a.p_max_at_least = max.p_max_at_least;
  a.expected_at_max = max.expected_at;
  a.has_pairs = has_pairs;
  if (has_pairs) {
    const ideal_pairs p = ideal_pair_count(r.derivatives, slots);
    a.pairs = pairs;
    a.expected_pairs = p.mean;
    a.sd_pairs = p.sd;
    // In long double: the count can pass 2^53, where a double would round it.
    const long double d = static_cast<long double>(pairs) - static_cast<long double>(p.mean);
    a.z_pairs = p.sd > 0 ? static_cast<double>(d / p.sd) : signed_infinity(static_cast<double>(d));
    const boost::math::normal_distribution<double> z;
    a.p_pairs = std::isfinite(a.z_pairs) ? 2 * cdf(complement(z, std::fabs(a.z_pairs)))
                                         : (a.z_pairs == 0 ? 1.0 : 0.0);
  }
  a.v = judge(a.z(), a.p_max_at_least);
  // The maximum decides only what the z alone would not have.
  a.by = a.v == verdict::worse && !(a.z() > 3) ? decider::max
         : has_pairs                           ? decider::pairs
                                               : decider::free;
  a.weak = !has_pairs && a.expected_free < kWeakFreeSlots && !(a.p_max_at_least < 0.001);
  return a;
}

std::vector<assessment> assess_block(const block& b, uint64_t slots) {
  std::vector<assessment> out;
  const bool pairs = b.pairs.size() == b.lines.size();
  for (size_t f = 0; f < b.lines.size(); ++f) {
    out.push_back(assess(b.lines[f], slots, pairs, pairs ? b.pairs[f] : 0));
  }
  return out;
}

std::vector<int> rank(const std::vector<assessment>& a) {
  std::vector<int> order(a.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&a](int x, int y) {
    if (a[x].v != a[y].v) return a[x].v < a[y].v;
    const double zx = std::fabs(a[x].z()), zy = std::fabs(a[y].z());
    if (zx != zy) return zx < zy;
    return a[x].p_max_at_least > a[y].p_max_at_least;
  });
  return order;
}

bool tied(const assessment& a, const assessment& b) {
  if (a.v != b.v) return false;
  const double za = std::fabs(a.z()), zb = std::fabs(b.z());
  if (std::isinf(za) || std::isinf(zb)) return za == zb;
  return std::fabs(za - zb) < kTiedWithin;
}

std::vector<int> places(size_t n, const std::function<bool(size_t first, size_t other)>& same) {
  std::vector<int> out(n);
  size_t first = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each group is held to its first entry, not to its last: a chain of small steps does not
    // tie the ends of a long run of functions.
    if (i == 0 || !same(first, i)) first = i;
    out[i] = static_cast<int>(first) + 1;
  }
  return out;
}

std::vector<int> block_places(const std::vector<assessment>& a, const std::vector<int>& order) {
  return places(order.size(),
                [&](size_t first, size_t other) { return tied(a[order[first]], a[order[other]]); });
}

}  // namespace hoppath
