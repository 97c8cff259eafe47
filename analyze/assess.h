// Holds one report line against an ideal random function and says how it compares.
#ifndef HOPPATH_ANALYZE_ASSESS_H_
#define HOPPATH_ANALYZE_ASSESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyze/report.h"

namespace hoppath {

// In the order a ranking prefers them.
enum class verdict { consistent, too_even, worse };

// "consistent with random", "too even: structured, not random", "worse than random". Too even
// is no praise: an ideal function scatters its keys, and one that spreads them more evenly
// than chance does has structure that other inputs may turn against it.
const char* verdict_text(verdict v);

// Worse when z > 3 or p_max_at_least < 0.001; too even when z < -3. z is the pairs test's
// where the block has pairs lines, the free-slot test's otherwise.
verdict judge(double z, double p_max_at_least);

// The test a verdict rests on: the pairs where the block has them, else the free slots; the
// fullest slot where only p_max_at_least makes a function worse.
enum class decider { pairs, free, max };

// "pairs", "free", "max".
const char* decider_text(decider d);

// Below this many expected free slots the free-slot test has lost its power: a handful of
// slots decide it, and its z is far from normal.
constexpr double kWeakFreeSlots = 100;

struct assessment {
  double expected_free = 0;
  double sd_free = 0;
  double z_free = 0;  // (free - expected_free) / sd_free
  double p_max_at_least = 0;
  double expected_at_max = 0;
  verdict v = verdict::consistent;
  decider by = decider::free;
  bool max_truncated = false;  // the printed field lost leading digits
  uint64_t max = 0;            // where max_truncated, the least the largest count can be
  bool has_pairs = false;      // the block has pairs lines; the verdict rests on them
  pair_count pairs = 0;
  double expected_pairs = 0;  // C(n, 2) / m
  double sd_pairs = 0;        // sqrt(C(n, 2) (1/m) (1 - 1/m))
  double z_pairs = 0;         // (pairs - expected_pairs) / sd_pairs
  double p_pairs = 0;         // P(|Z| >= |z_pairs|), Z standard normal
  // The verdict rests on the free-slot test with fewer than kWeakFreeSlots slots expected
  // free, and not on the maximum.
  bool weak = false;

  // The z the verdict rests on: z_pairs where there are pairs, z_free otherwise.
  double z() const { return has_pairs ? z_pairs : z_free; }
};

// What the pairs of an ideal random function are: n keys in m slots, C(n, 2) pairs, each in
// one slot with probability 1/m and, any two different pairs, independently of each other.
struct ideal_pairs {
  double mean;
  double sd;
};
ideal_pairs ideal_pair_count(uint64_t n, uint64_t m);

// The least the largest count can be, from the block itself: n keys in the m - free slots in
// use put at least ceil(n / (m - free)) in one.
uint64_t max_bound(uint64_t n, uint64_t m, uint64_t free);

// The largest count a report line shows, read with its field's truncation: a printed value
// below max_bound lost its leading digits, and the true one is at least the smallest value
// at or above the bound with the same last six digits. Sets *truncated accordingly.
uint64_t true_max(const report_line& r, uint64_t m, bool* truncated);

// pairs, where has_pairs; the block's pairs line for the function otherwise has none.
assessment assess(const report_line& r, uint64_t slots, bool has_pairs = false,
                  pair_count pairs = 0);

// One assessment per line of the block, in its order.
std::vector<assessment> assess_block(const block& b, uint64_t slots);

// Indices of the block's functions, the one closest to random first: by verdict
// (consistent, too even, worse), then by |z|, then by larger p_max_at_least, then in
// report order.
std::vector<int> rank(const std::vector<assessment>& a);

// Two z closer than this are one draw of noise apart: an ideal function's z has a standard
// deviation of 1, and the difference of two has one of 1.4.
constexpr double kTiedWithin = 1;

// Whether |z| of b is within kTiedWithin of |z| of a (two infinite ones included), the two
// having the same verdict: a ranking cannot tell them apart.
bool tied(const assessment& a, const assessment& b);

// The place of each entry of a ranking, from 1: an entry tied with the first of its group
// shares that one's place, and the entry after a group of k takes the place k further on
// ("1. A = B 3. C"). `same(first, other)` says whether the entry at position `other` ties with
// the one at `first`, its group's first.
std::vector<int> places(size_t n, const std::function<bool(size_t first, size_t other)>& same);

// The places of rank(a)'s entries.
std::vector<int> block_places(const std::vector<assessment>& a, const std::vector<int>& order);

// "consistent with random", or with " (weak)" after it for a weak verdict.
std::string verdict_label(const assessment& a);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_ASSESS_H_
