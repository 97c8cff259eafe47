#include "analyze/occupancy.h"

#include <boost/math/distributions/binomial.hpp>
#include <cassert>
#include <cmath>

namespace hoppath {

// Let q = (1 - 1/m)^n, the chance that a given slot stays empty. Then
//
//   E[free]   = m q
//   Var[free] = m q + m(m-1)(1 - 2/m)^n - m^2 q^2
//
// Written that way the three terms are of order m and their sum can be of
// order 1, so evaluating it as it stands loses every digit. Regrouped,
//
//   Var = m(m-1) [(1 - 2/m)^n - q^2] + m q (1 - q),
//
// and the bracket is q^2 (r^n - 1) with r = (1 - 2/m) / (1 - 1/m)^2
// = 1 - 1/(m-1)^2 exactly, so it becomes q^2 expm1(n log1p(-1/(m-1)^2)) and
// 1 - q becomes -expm1(n log1p(-1/m)): nothing is subtracted that is not
// already small. The two remaining terms still partly cancel when n << m
// (Var ~ n^2 / 2m there, from terms ~ n), which costs about log10(m/n) digits
// of the 19 that long double carries: harmless for any table this program
// reads.
free_slots ideal_free_slots(uint64_t n, uint64_t m) {
  assert(m >= 2);
  const long double lm = m;
  const long double ln = n;
  const long double log_q = ln * std::log1p(-1.0L / lm);
  const long double q = std::exp(log_q);
  const long double r = std::expm1(ln * std::log1p(-1.0L / ((lm - 1) * (lm - 1))));
  const long double var = lm * (lm - 1) * q * q * r + lm * q * -std::expm1(log_q);
  return {static_cast<double>(lm * q), static_cast<double>(std::sqrt(std::fmax(var, 0.0L)))};
}

// Treats the m slot counts as if they were independent, which they are not:
// they sum to n, so a full slot makes the others a little emptier. The counts
// are negatively associated, so the true P(max >= k) is never below
// 1 - (1 - p_slot)^m; the gap shrinks as m grows and is far below anything
// the verdict can see at m = 2^26. expected_at needs no such assumption: it
// is a sum of per-slot probabilities.
max_load ideal_max_load(uint64_t n, uint64_t m, uint64_t k) {
  assert(m >= 1);
  const double dm = static_cast<double>(m);
  if (k > n) return {0.0, 0.0, 0.0};
  const boost::math::binomial_distribution<double> slot(static_cast<double>(n), 1.0 / dm);
  const double x = static_cast<double>(k);
  max_load out;
  out.expected_at = dm * pdf(slot, x);
  if (k == 0) {
    out.p_slot = 1.0;
    out.p_max_at_least = 1.0;
    return out;
  }
  out.p_slot = cdf(complement(slot, x - 1));
  // log P(slot < k): from the complement when p_slot is small, from the cdf
  // itself when p_slot is near 1 and 1 - p_slot would round away.
  const double log_below = out.p_slot < 0.5 ? std::log1p(-out.p_slot) : std::log(cdf(slot, x - 1));
  out.p_max_at_least = -std::expm1(dm * log_below);
  return out;
}

}  // namespace hoppath
