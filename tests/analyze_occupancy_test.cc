// The ideal random function's yardsticks against exact distributions computed here by
// dynamic programming, and a simulated ideal function judged as one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analyze/assess.h"
#include "analyze/occupancy.h"

namespace hoppath {
namespace {

// Exact distribution of the number of empty slots, one key at a time: a key
// finds one of e empty slots with probability e/m.
std::vector<long double> EmptyDistribution(uint64_t n, uint64_t m) {
  std::vector<long double> p(m + 1, 0.0L);
  p[m] = 1;
  for (uint64_t t = 0; t < n; ++t) {
    for (uint64_t e = 0; e <= m; ++e) {
      const long double hit = p[e] * e / m;
      p[e] -= hit;
      if (e > 0) p[e - 1] += hit;
    }
  }
  return p;
}

// Exact P(every slot holds fewer than k of n keys), slot by slot: of the r
// keys not yet placed, the next of the s slots still open takes
// Binomial(r, 1/s).
long double AllBelow(uint64_t n, uint64_t m, uint64_t k) {
  std::vector<long double> left(n + 1, 0.0L);  // P(r keys left, all slots so far < k)
  left[n] = 1;
  for (uint64_t s = m; s > 1; --s) {
    std::vector<long double> next(n + 1, 0.0L);
    const long double p = 1.0L / s;
    long double none = 1;  // (1 - p)^r, P(c = 0)
    for (uint64_t r = 0; r <= n; ++r, none *= 1 - p) {
      long double take = none;
      for (uint64_t c = 0; c < k && c <= r; ++c) {
        next[r - c] += left[r] * take;
        take *= static_cast<long double>(r - c) / (c + 1) * p / (1 - p);
      }
    }
    left.swap(next);
  }
  long double below = 0;  // the last slot takes whatever is left
  for (uint64_t r = 0; r < k && r <= n; ++r) below += left[r];
  return below;
}

long double BinomialPmf(uint64_t n, long double p, uint64_t k) {
  return std::exp(std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L) +
                  k * std::log(p) + (n - k) * std::log1p(-p));
}

TEST(IdealFreeSlots, MatchesExactDistribution) {
  for (uint64_t m : {64u, 1024u}) {
    for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{2}, m / 4, m - 1, m, 3 * m, 8 * m}) {
      const std::vector<long double> p = EmptyDistribution(n, m);
      long double mean = 0, square = 0;
      for (uint64_t e = 0; e <= m; ++e) mean += p[e] * e, square += p[e] * e * e;
      const double sd = std::sqrt(static_cast<double>(std::fmax(square - mean * mean, 0.0L)));
      const free_slots got = ideal_free_slots(n, m);
      SCOPED_TRACE(testing::Message() << "m=" << m << " n=" << n);
      EXPECT_NEAR(got.mean, static_cast<double>(mean), 1e-10 * m);
      EXPECT_NEAR(got.sd, sd, 1e-6 * sd + 1e-7);
    }
  }
}

TEST(IdealMaxLoad, MatchesExactTails) {
  struct Case {
    uint64_t m, n, k_last;
    double gap;  // how far the independent-slot form may fall short
  };
  for (const Case c :
       {Case{64, 16, 7, 0.07}, Case{64, 300, 17, 0.04}, Case{1024, 1024, 11, 0.004}}) {
    const long double p = 1.0L / c.m;
    long double at_least = 1;  // P(one slot >= k), by subtracting pmf terms
    for (uint64_t k = 0; k <= c.k_last; ++k) {
      SCOPED_TRACE(testing::Message() << "m=" << c.m << " n=" << c.n << " k=" << k);
      const max_load got = ideal_max_load(c.n, c.m, k);
      const long double pmf = BinomialPmf(c.n, p, k);
      EXPECT_NEAR(got.p_slot, static_cast<double>(at_least), 1e-12 + 1e-9 * got.p_slot);
      EXPECT_NEAR(got.expected_at, static_cast<double>(c.m * pmf), 1e-9 * c.m * pmf + 1e-12);
      // Slots compete for keys, so the independent-slot form may only fall
      // short of the exact tail: by a little where the max is typical, by a
      // sliver of itself out in the tail where verdicts are made.
      const double exact = static_cast<double>(1 - AllBelow(c.n, c.m, k));
      EXPECT_LE(got.p_max_at_least, exact + 1e-12);
      EXPECT_NEAR(got.p_max_at_least, exact, exact < 0.05 ? 0.02 * exact : c.gap);
      at_least -= pmf;
    }
  }
}

TEST(IdealMaxLoad, ImpossibleAndEmptyMaxima) {
  EXPECT_EQ(ideal_max_load(5, 64, 6).p_max_at_least, 0.0);
  EXPECT_EQ(ideal_max_load(5, 64, 0).p_max_at_least, 1.0);
  EXPECT_NEAR(ideal_max_load(0, 64, 0).expected_at, 64.0, 1e-9);
}

// At the end of a long run there are thousands of keys a slot: the closed
// forms must stay finite and ordered there, where (1 - 1/m)^n underflows.
TEST(IdealMaxLoad, LateInALongRun) {
  const uint64_t n = uint64_t{409600000000}, m = kSlots;  // 6,103 keys a slot
  const free_slots empty = ideal_free_slots(n, m);
  EXPECT_GE(empty.mean, 0.0);
  EXPECT_LT(empty.mean, 1e-300);
  EXPECT_TRUE(std::isfinite(empty.sd));
  double last = 1.0;
  for (uint64_t k = 6103; k <= 6103 + 10 * 78; k += 39) {
    const max_load got = ideal_max_load(n, m, k);
    EXPECT_LE(got.p_max_at_least, last) << k;
    EXPECT_GE(got.p_max_at_least, 0.0) << k;
    EXPECT_TRUE(std::isfinite(got.expected_at)) << k;
    last = got.p_max_at_least;
  }
  EXPECT_GT(ideal_max_load(n, m, 6103 + 5 * 78).p_max_at_least,
            0.99);        // 5 sd: some slot gets there
  EXPECT_LT(last, 1e-6);  // 10 sd: none does
}

// An ideal hash, simulated: its z must look standard normal and its verdict
// must rarely be anything but consistent.
TEST(Assess, SimulatedRandomFunctionLooksRandom) {
  const uint64_t m = 1 << 16;
  std::mt19937_64 rng(20240611);
  std::vector<double> zs, pair_zs;
  int flagged = 0, pairs_flagged = 0;
  for (uint64_t n : {m / 2, m, 3 * m}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<uint32_t> slots(m, 0);
      for (uint64_t i = 0; i < n; ++i) ++slots[rng() % m];
      report_line r;
      r.derivatives = n;
      for (uint32_t c : slots) {
        if (c == 0) ++r.free;
        if (c > r.max) r.max = c, r.slots_at_max = 0;
        if (c == r.max) ++r.slots_at_max;
      }
      const assessment a = assess(r, m);
      zs.push_back(a.z_free);
      if (a.v != verdict::consistent) ++flagged;
      // The same keys by their pairs.
      pair_count pairs = 0;
      for (uint32_t c : slots) pairs += uint64_t{c} * (c - (c > 0)) / 2;
      const assessment p = assess(r, m, true, pairs);
      pair_zs.push_back(p.z_pairs);
      if (p.v != verdict::consistent) ++pairs_flagged;
    }
  }
  double pair_mean = 0, pair_var = 0;
  for (double z : pair_zs) pair_mean += z / pair_zs.size();
  for (double z : pair_zs) pair_var += (z - pair_mean) * (z - pair_mean) / (pair_zs.size() - 1);
  EXPECT_LT(std::fabs(pair_mean), 0.4);
  EXPECT_GT(pair_var, 0.6);
  EXPECT_LT(pair_var, 1.5);
  EXPECT_LE(pairs_flagged, 3);
  double mean = 0, var = 0;
  for (double z : zs) mean += z / zs.size();
  for (double z : zs) var += (z - mean) * (z - mean) / (zs.size() - 1);
  EXPECT_LT(std::fabs(mean), 0.4);
  EXPECT_GT(var, 0.6);
  EXPECT_LT(var, 1.5);
  EXPECT_LE(flagged, 3);
}

// The pairs' mean and variance against a brute-force simulation: keys thrown into few slots by
// a seeded generator, the pairs of each trial counted one pair at a time. With T trials the
// sample mean lies within 4 standard errors (sd / sqrt(T)) of the truth but for 1 in 15,000,
// and the sample variance, for these small m and n, within 6% (its standard error is below
// 2%).
TEST(IdealPairs, MatchesABruteForceSimulation) {
  // n = 2, m = 2: one pair, together with probability 1/2, by hand.
  EXPECT_DOUBLE_EQ(ideal_pair_count(2, 2).mean, 0.5);
  EXPECT_DOUBLE_EQ(ideal_pair_count(2, 2).sd, 0.5);
  EXPECT_DOUBLE_EQ(ideal_pair_count(1, 64).mean, 0);
  EXPECT_DOUBLE_EQ(ideal_pair_count(0, 64).sd, 0);
  std::mt19937_64 rng(7);
  constexpr int kTrials = 20000;
  for (const auto& [n, m] : {std::pair<uint64_t, uint64_t>{10, 16}, {40, 64}, {200, 64}, {30, 2}}) {
    SCOPED_TRACE(std::to_string(n) + " keys in " + std::to_string(m) + " slots");
    double sum = 0, sum2 = 0;
    std::vector<uint64_t> slot(n);
    for (int t = 0; t < kTrials; ++t) {
      for (uint64_t& s : slot) s = rng() % m;
      double pairs = 0;
      for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t j = i + 1; j < n; ++j) pairs += slot[i] == slot[j];
      }
      sum += pairs;
      sum2 += pairs * pairs;
    }
    const double mean = sum / kTrials, var = (sum2 - sum * mean) / (kTrials - 1);
    const ideal_pairs ideal = ideal_pair_count(n, m);
    EXPECT_NEAR(mean, ideal.mean, 4 * ideal.sd / std::sqrt(double(kTrials)));
    EXPECT_NEAR(var, ideal.sd * ideal.sd, 0.06 * ideal.sd * ideal.sd);
  }
}

// Functions built to be bad, on 2^16 slots: one that uses only half of them has about twice
// the pairs, C(n, 2) / m more, which is sqrt(C(n, 2) / m) standard deviations, about 181 for
// n = m; one that puts the keys in turn into every slot has none, as far below.
TEST(Assess, PairsZOfFunctionsBuiltToBeBad) {
  const uint64_t m = 1 << 16, n = m;
  std::mt19937_64 rng(11);
  std::vector<uint32_t> half(m, 0), even(m, 0);
  for (uint64_t i = 0; i < n; ++i) {
    ++half[rng() % (m / 2)];
    ++even[i % m];
  }
  const double z = std::sqrt(double(n) * (n - 1) / 2 / m);
  for (const auto& [slots, want] : {std::pair{&half, z}, std::pair{&even, -z}}) {
    report_line r;
    r.derivatives = n;
    pair_count pairs = 0;
    for (uint32_t c : *slots) {
      r.free += c == 0;
      r.max = std::max<uint64_t>(r.max, c);
      pairs += uint64_t{c} * (c - (c > 0)) / 2;
    }
    const assessment a = assess(r, m, true, pairs);
    EXPECT_NEAR(a.z_pairs, want, 0.05 * z);
    EXPECT_EQ(a.v, want > 0 ? verdict::worse : verdict::too_even);
    EXPECT_LT(a.p_pairs, 1e-300);
    EXPECT_FALSE(a.weak);
  }
}

// The maximum's field keeps six digits. The block proves ceil(n / (m - free)) in one slot; a
// printed value below that lost digits, and the least it can be is the first value at or above
// the bound with the same last six digits. Expectations worked out by hand.
TEST(Assess, TruncatedMaximum) {
  const uint64_t m = uint64_t{1} << 26;
  struct Case {
    const char* what;
    uint64_t n, free, printed, want;
    bool truncated;
  } cases[] = {
      {"every key in one slot", 67108863, m - 1, 108863, 67108863, true},
      {"two slots, the first report of twenty", 1342177279, m - 2, 88640, 671088640, true},
      {"the bound's last digits above the field's", 1200000, m - 1, 500000, 1500000, true},
      {"a field at the bound", 67108863, m - 64, 48576, 1048576, true},
      {"a real maximum above the bound", 67108863, 24690213, 12, 12, false},
      {"a maximum below a million", 999999, m - 1, 999999, 999999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report_line r;
    r.derivatives = c.n;
    r.free = c.free;
    r.max = c.printed;
    r.slots_at_max = 1;
    bool truncated = !c.truncated;
    EXPECT_EQ(true_max(r, m, &truncated), c.want);
    EXPECT_EQ(truncated, c.truncated);
    const assessment a = assess(r, m);
    EXPECT_EQ(a.max_truncated, c.truncated);
    if (c.truncated) {
      EXPECT_EQ(a.max, c.want);
      // An ideal function does not put that many in one slot.
      EXPECT_EQ(a.p_max_at_least, 0);
      EXPECT_EQ(a.v, verdict::worse);
    }
  }
}

// Past the free-slot test's power a verdict from it is weak; one from the maximum or from
// the pairs is not.
TEST(Assess, WeakFreeSlotVerdicts) {
  const uint64_t m = uint64_t{1} << 26;
  report_line r;
  r.max = 40;
  r.slots_at_max = 1;
  r.derivatives = 15 * m;  // about 20.4 slots expected free
  r.free = 25;
  assessment a = assess(r, m);
  EXPECT_LT(a.expected_free, kWeakFreeSlots);
  EXPECT_TRUE(a.weak);
  EXPECT_EQ(verdict_label(a), "consistent with random (weak)");
  r.max = 60;  // far past what an ideal function reaches: worse, and not weak
  a = assess(r, m);
  EXPECT_EQ(a.v, verdict::worse);
  EXPECT_FALSE(a.weak);
  r.max = 40;
  a = assess(r, m, true, pair_count{15 * m} * (15 * m - 1) / 2 / m);
  EXPECT_FALSE(a.weak);
  r.derivatives = 9 * m;  // about 8,276 expected free
  r.free = 8276;
  a = assess(r, m);
  EXPECT_GT(a.expected_free, kWeakFreeSlots);
  EXPECT_FALSE(a.weak);
}

}  // namespace
}  // namespace hoppath
