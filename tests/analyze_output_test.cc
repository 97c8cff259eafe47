// What hoppath-analyze prints: verdicts, rankings, the per-block table, CSV rows, the summary
// over a run and the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "analyze/assess.h"
#include "analyze/format.h"
#include "analyze/summary.h"
#include "analyze/svg.h"
#include "analyze/table.h"
#include "analyze_fixture.h"

namespace hoppath {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Judge, Thresholds) {
  struct Case {
    double z, p;
    verdict want;
  };
  for (const Case c : {Case{0, 0.5, verdict::consistent}, Case{3, 0.5, verdict::consistent},
                       Case{3.01, 0.5, verdict::worse}, Case{-3, 0.5, verdict::consistent},
                       Case{-3.01, 0.5, verdict::too_even}, Case{0, 0.001, verdict::consistent},
                       Case{0, 0.00099, verdict::worse}, Case{-5, 0.0001, verdict::worse},
                       Case{kInf, 1, verdict::worse}}) {
    EXPECT_EQ(judge(c.z, c.p), c.want) << c.z << " " << c.p;
  }
  EXPECT_STREQ(verdict_text(verdict::consistent), "consistent with random");
  EXPECT_STREQ(verdict_text(verdict::too_even), "too even: structured, not random");
  EXPECT_STREQ(verdict_text(verdict::worse), "worse than random");
}

// Of free slots with the power to judge: 1,000 expected free.
assessment made(double z, double p) {
  assessment a;
  a.expected_free = 1000;
  a.z_free = z;
  a.p_max_at_least = p;
  a.v = judge(z, p);
  return a;
}

TEST(Rank, VerdictThenDistanceThenMaxTail) {
  const std::vector<assessment> a = {made(-0.5, 0.2), made(4, 0.9), made(0.5, 0.6), made(-3.5, 0.9),
                                     made(0.1, 0.0001)};
  EXPECT_EQ(rank(a), (std::vector<int>{2, 0, 3, 4, 1}));
  // Any number of functions, ties kept in report order.
  const std::vector<assessment> nine(9, made(1, 0.5));
  EXPECT_EQ(rank(nine), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Format, GroupedNumbersAndProbabilities) {
  EXPECT_EQ(grouped_fixed(0, 0), "0");
  EXPECT_EQ(grouped_fixed(999, 0), "999");
  EXPECT_EQ(grouped_fixed(1000, 0), "1,000");
  EXPECT_EQ(grouped_fixed(67108864, 0), "67,108,864");
  EXPECT_EQ(grouped_fixed(24687971.57, 1), "24,687,971.6");
  EXPECT_EQ(grouped_fixed(-1234.5, 2), "-1,234.50");
  EXPECT_EQ(grouped_fixed(kInf, 1), "inf");

  // A value below 1 never reads as 1.
  const std::pair<double, const char*> p[] = {
      {1, "1"},
      {0.5, "0.5"},
      {0.0543, "0.0543"},
      {1.5e-7, "1.5e-07"},
      {0.999, "0.999"},
      {0.9996, "0.9996"},
      {0.99951, "0.9995"},
      {0.999999, "0.999999"},
      {0, "0"},
      {0.9999994, "0.999999"},
      {0.9999996, ">0.999999"},
      {std::nextafter(1.0, 0.0), ">0.999999"},
  };
  for (const auto& [value, text] : p) EXPECT_EQ(probability_text(value), text) << value;
}

block sample_block(const std::vector<std::string>& names = five()) {
  block b;
  b.first_line = 85;
  for (size_t f = 0; f < names.size(); ++f) {
    b.lines.push_back({names[f], 67108863, 3 + f, 9, 24690213 - f, 63});
  }
  return b;
}

TEST(Csv, HeaderAndRowFormats) {
  EXPECT_EQ(csv_header(),
            "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
            "p_max_at_least,expected_at_max,verdict,pairs,expected_pairs,sd_pairs,z_pairs,"
            "p_pairs,weak,max_truncated,decided_by\n");
  std::vector<assessment> a(kFunctions, made(0, 1));
  a[0] = {24687971.5704, 2554.12937, 0.87765, 0.99999951, 68.0333912, verdict::consistent};
  a[1] = {0.5, 0.25, -kInf, 1.5e-7, 0.001, verdict::worse};
  a[1].by = decider::max;
  a[2].v = verdict::too_even;
  const std::string rows = csv_rows(sample_block(), a);
  EXPECT_EQ(rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1),
            "67108863,FNV1A_Vandrel,9,3,24690213,24687971.570,2554.129,0.8777,9.999995e-01,"
            "6.803339e+01,consistent with random,,,,,,0,0,free\n"
            "67108863,CRC32K1_8slice,9,4,24690212,0.500,0.250,-inf,1.500000e-07,1.000000e-03,"
            "worse than random,,,,,,0,0,max\n");
  EXPECT_NE(rows.find("\n67108863,CRC32K2_8slice,9,5,24690211,"), std::string::npos);
  // The verdict column keeps its words: scripts that read them go on working.
  EXPECT_NE(rows.find(",more even than random,"), std::string::npos);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), kFunctions);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ','), 18 * kFunctions);

  // Added functions get rows of the same columns; a name that would break a column is quoted.
  const std::vector<std::string> names = with({"xxh32", "a,b\"c"});
  const std::string more = csv_rows(sample_block(names), std::vector<assessment>(7, made(0, 1)));
  EXPECT_NE(more.find("\n67108863,xxh32,9,8,24690208,"), std::string::npos) << more;
  EXPECT_NE(more.find("\n67108863,\"a,b\"\"c\",9,9,24690207,"), std::string::npos) << more;
}

// The widest line of a text.
size_t widest(const std::string& text) {
  size_t most = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    most = std::max(most, end - at);
    at = end + 1;
  }
  return most;
}

// The rows below are put together by hand: each column as wide as its widest cell, the name's
// 14 (CRC32K1_8slice), p(max>=) 9 (">0.999999"), the test's 4 ("free").
TEST(Table, DecidingColumnsAndTheRanking) {
  std::vector<assessment> a;
  for (int f = 0; f < kFunctions; ++f) a.push_back(made(0.1 * (kFunctions - f), 0.5));
  a[3] = made(7, 0.5);
  a[4].p_max_at_least = 0.9999996;
  const std::string t = block_table(sample_block(), a, kSlots);
  EXPECT_EQ(t,
            "KT_derivatives = 67,108,863 (1.000 keys a slot), block at line 85\n"
            "function       max  p(max>=)     z  by    verdict\n"
            "FNV1A_Vandrel    9       0.5 +0.50  free  consistent with random\n"
            "CRC32K1_8slice   9       0.5 +0.40  free  consistent with random\n"
            "CRC32K2_8slice   9       0.5 +0.30  free  consistent with random\n"
            "CRC32C1_8slice   9       0.5 +7.00  free  worse than random\n"
            "CRC32C2_8slice   9 >0.999999 +0.10  free  consistent with random\n"
            // |z| 0.1, 0.3, 0.4 and 0.5 are all within 1 of the first: one place for four.
            "ranking, closest to random first:\n"
            "  1. CRC32C2_8slice = CRC32K2_8slice = CRC32K1_8slice = FNV1A_Vandrel\n"
            "  5. CRC32C1_8slice\n\n");
  // Wide: every column, and the ranking on one line.
  const std::string w = block_table(sample_block(), a, kSlots, true);
  EXPECT_NE(w.find("function         max      at max ideal at max   p(max>=)         free     "
                   "ideal free        sd        z  by     verdict\n"),
            std::string::npos)
      << w;
  EXPECT_NE(w.find("\nCRC32C1_8slice     9           6 "), std::string::npos) << w;
  EXPECT_NE(w.find(" 24,690,210 "), std::string::npos) << w;
  EXPECT_NE(w.find("   +7.00  free   worse than random\n"), std::string::npos) << w;
  EXPECT_NE(w.find("ranking, closest to random first: 1. CRC32C2_8slice = CRC32K2_8slice = "
                   "CRC32K1_8slice = FNV1A_Vandrel 5. CRC32C1_8slice\n"),
            std::string::npos)
      << w;
}

// Every line of the default table within 80 columns: five functions, nine with added names
// as long as a label (14), with pairs and without, the longest verdict with its weak mark; and
// the block that would pass 80 loses the max column, then p(max>=).
TEST(Table, FitsEightyColumns) {
  const std::vector<std::string> names = with({"xxh32", "xxh3_64_low", "murmur3_32_abc", "crc32"});
  std::vector<assessment> a;
  for (int f = 0; f < 9; ++f) a.push_back(made(f % 2 == 0 ? 12345.67 : -3.5, 0.9999996));
  a[1].weak = true;  // "too even: structured, not random (weak)"
  for (const bool pairs : {false, true}) {
    std::vector<assessment> b = a;
    for (assessment& x : b) {
      x.has_pairs = pairs;
      x.z_pairs = x.z_free;
      x.pairs = 123456789012;
      x.expected_pairs = 123456789012.3;
      x.sd_pairs = 11585.2;
      if (pairs) x.weak = false, x.by = decider::pairs;
    }
    const std::string t = block_table(sample_block(names), b, kSlots);
    EXPECT_LE(widest(t), 80u) << t;
    EXPECT_GT(widest(block_table(sample_block(names), b, kSlots, true)), 80u);
    if (pairs) {
      // 14 + 4 + 10 + 10 + 7 + 2 + 32 = 79: every column.
      EXPECT_NE(t.find("\nmurmur3_32_abc   9 >0.999999     -3.50  pairs  too even: structured, "
                       "not random\n"),
                std::string::npos)
          << t;
    } else {
      // The weak mark makes 85 (14 + 4 + 10 + 10 + 6 + 2 + 39): without max 81, so without
      // p(max>=) too.
      EXPECT_NE(t.find("\nfunction               z  by    verdict\n"
                       "FNV1A_Vandrel  +12345.67  free  worse than random\n"
                       "CRC32K1_8slice     -3.50  free  too even: structured, not random (weak)\n"),
                std::string::npos)
          << t;
    }
  }
  // A maximum known only from its bound (9 characters), a z in the exponent's form and the
  // longest verdict: 91 columns with every one of them, 81 without the max.
  a[0].max_truncated = true;
  a[0].max = 1000012;
  a[2] = made(1.5e6, 0);
  const std::string t = block_table(sample_block(names), a, kSlots);
  EXPECT_LE(widest(t), 80u) << t;
  EXPECT_NE(t.find("\nfunction               z  by    verdict\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\nCRC32K2_8slice +1.50e+06  free  worse than random\n"), std::string::npos)
      << t;
}

// The verdict's words at z -3.5, 0 and +3.5, and the test that decided them: the free slots
// without pairs lines, the pairs with them, whatever the free slots say; the fullest slot
// where only it makes a function worse. The counts that give these z are worked out here from
// the ideal function's exact moments, not with the program's own: n keys in m slots leave
// m(1-1/m)^n free on average, with variance m(m-1)(1-2/m)^n + mean - mean^2, and give
// C(n,2)/m pairs with variance C(n,2)(1/m)(1-1/m).
TEST(Verdict, WordsAtMinus3_5ZeroAndPlus3_5) {
  const long double n = 67108863, m = kSlots;
  const long double free_mean = m * std::exp(n * std::log1p(-1 / m));
  const long double free_sd =
      std::sqrt(m * (m - 1) * std::exp(n * std::log1p(-2 / m)) + free_mean - free_mean * free_mean);
  const long double pairs_mean = n * (n - 1) / 2 / m;
  const long double pairs_sd = std::sqrt(pairs_mean * (1 - 1 / m));
  auto free_at = [&](double z) {
    return static_cast<uint64_t>(std::llround(free_mean + z * free_sd));
  };
  auto pairs_at = [&](double z) {
    return static_cast<pair_count>(std::llround(pairs_mean + z * pairs_sd));
  };
  const double zs[] = {-3.5, 0, 3.5};
  const char* words[] = {"too even: structured, not random", "consistent with random",
                         "worse than random"};
  block b = sample_block({"FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice", "CRC32C1_8slice"});
  for (int i = 0; i < 3; ++i) b.lines[i].free = free_at(zs[i]);
  // The fourth: z 0, but a slot of 20 keys, which an ideal function gives once in 10^11 runs.
  b.lines[3].free = free_at(0);
  b.lines[3].max = 20;
  std::vector<assessment> a = assess_block(b, kSlots);
  std::string t = block_table(b, a, kSlots);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(a[i].z_free, zs[i], 0.01) << i;
    EXPECT_EQ(a[i].by, decider::free) << i;
    EXPECT_NE(t.find(printf_text("%+.2f  free  %s\n", zs[i], words[i])), std::string::npos) << t;
  }
  EXPECT_EQ(a[3].v, verdict::worse);
  EXPECT_NE(t.find("  max   worse than random\n"), std::string::npos) << t;

  // With pairs lines the pairs decide: their z is set to -3.5, 0, +3.5 against free slots at
  // the opposite z, which would have given the opposite words.
  for (int i = 0; i < 3; ++i) b.lines[i].free = free_at(-zs[i]);
  b.lines[3].max = 9;
  b.pairs = {pairs_at(zs[0]), pairs_at(zs[1]), pairs_at(zs[2]), pairs_at(0)};
  a = assess_block(b, kSlots);
  t = block_table(b, a, kSlots);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(a[i].z_pairs, zs[i], 0.01) << i;
    EXPECT_NEAR(a[i].z_free, -zs[i], 0.01) << i;
    EXPECT_EQ(a[i].by, decider::pairs) << i;
    EXPECT_NE(t.find(printf_text("%+.2f  pairs  %s\n", zs[i], words[i])), std::string::npos) << t;
  }
  const std::string wide = block_table(b, a, kSlots, true);
  EXPECT_NE(wide.find("  pairs  too even: structured, not random\n"), std::string::npos) << wide;
}

// Ties: within a verdict, |z| within 1 of the first of its group share its place; the next
// place counts every entry before it. Two infinite z tie, an infinite and a finite one do not.
TEST(Rank, TiesWithinNoise) {
  // Consistent 0.08, +0.44 (the pair), -1.2, 1.5; too even -3.5; worse 4, 5.2, inf, inf.
  const std::vector<assessment> a = {made(0.44, 0.5), made(-1.2, 0.5), made(4, 0.5),
                                     made(0.08, 0.5), made(5.2, 0.5),  made(-3.5, 0.5),
                                     made(1.5, 0.5),  made(kInf, 0.5), made(kInf, 0.5)};
  const std::vector<int> order = rank(a);
  EXPECT_EQ(order, (std::vector<int>{3, 0, 1, 6, 5, 2, 4, 7, 8}));
  // 0.08 = 0.44 (0.36 apart); 1.2 is 1.12 from 0.08, so it begins a group, which 1.5 joins;
  // 5.2 is 1.2 from 4.
  EXPECT_EQ(block_places(a, order), (std::vector<int>{1, 1, 3, 3, 5, 6, 7, 8, 8}));
  EXPECT_TRUE(tied(made(2, 0.5), made(-2.99, 0.5)));
  EXPECT_FALSE(tied(made(2, 0.5), made(3, 0.5)));         // exactly 1 apart
  EXPECT_FALSE(tied(made(2.9, 0.5), made(3.1, 0.5)));     // different verdicts
  EXPECT_FALSE(tied(made(kInf, 0.5), made(1e300, 0.5)));  // an infinite z with a finite one
  const char* const f[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"};
  std::vector<std::string> names;
  for (int i : order) names.push_back(f[i]);
  EXPECT_EQ(ranking_text("ranking:", names, block_places(a, order), false),
            "ranking: 1. f3 = f0 3. f1 = f6 5. f5 6. f2 7. f4 8. f7 = f8\n");
}

// Three blocks whose verdicts are set by hand: the counts, the last z and the ranking over
// the run follow from them.
TEST(Summary, CountsVerdictsAndRanksTheRun) {
  const std::vector<std::string> names = with({"mine"});
  const double z[3][6] = {{9, 0.2, -5, 1, 0, 4},  //
                          {8, -0.1, -4, 5, 0, 0.5},
                          {7, 2.5, 0.3, 0, -6, -1}};
  summary s(kSlots);
  EXPECT_EQ(s.text(), "");
  for (int i = 0; i < 3; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = 67108863 * uint64_t(i + 1);
    std::vector<assessment> a;
    for (int f = 0; f < 6; ++f) a.push_back(made(z[i][f], 0.5));
    s.add(b, a);
  }
  ASSERT_EQ(s.functions().size(), 6u);
  EXPECT_EQ(s.blocks(), 3u);
  // worse, consistent, more even, by hand from the table above.
  const uint64_t want[6][3] = {{3, 0, 0}, {0, 3, 0}, {0, 1, 2}, {1, 2, 0}, {0, 2, 1}, {1, 2, 0}};
  for (int f = 0; f < 6; ++f) {
    const function_record& r = s.functions()[f];
    EXPECT_EQ(r.name, names[f]);
    EXPECT_EQ(r.worse, want[f][0]) << r.name;
    EXPECT_EQ(r.consistent, want[f][1]) << r.name;
    EXPECT_EQ(r.too_even, want[f][2]) << r.name;
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_DOUBLE_EQ(r.points[2].z_free, z[2][f]);
    EXPECT_NEAR(r.points[1].keys_per_slot, 2.0, 1e-7);
  }
  // 3 consistent first; then of the 2-consistent ones, fewest worse (CRC32C2, none), then
  // the last z nearest zero (CRC32C1 at 0 before mine at -1); then 1 consistent, then none.
  EXPECT_EQ(s.rank(), (std::vector<int>{1, 4, 3, 5, 2, 0}));
  const std::string t = s.text();
  EXPECT_NE(t.find("over the run: 3 blocks, the last at KT_derivatives = 201,326,589 (3.000 "
                   "keys a\nslot)\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\nfunction        worse  consistent too even   last z\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("\nFNV1A_Vandrel       3           0        0    +7.00\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("\nmine                1           2        0    -1.00\n"), std::string::npos)
      << t;
  // CRC32C1_8slice and mine: the same counts, last |z| 0 and 1, not within 1: no tie. Wrapped
  // at 80 columns, the second line indented.
  EXPECT_NE(t.find("ranking over the run, closest to random first: 1. CRC32K1_8slice\n"
                   "  2. CRC32C2_8slice 3. CRC32C1_8slice 4. mine 5. CRC32K2_8slice "
                   "6. FNV1A_Vandrel\n"),
            std::string::npos)
      << t;
  // Wide: on one line.
  EXPECT_NE(s.text(true).find("ranking over the run, closest to random first: 1. CRC32K1_8slice "
                              "2. CRC32C2_8slice 3. CRC32C1_8slice 4. mine 5. CRC32K2_8slice "
                              "6. FNV1A_Vandrel\n"),
            std::string::npos)
      << s.text(true);
}

// A run of 15,000 blocks whose second function leaves the band six times: the summary names
// the block its verdict held from and the four longest stretches, in order, the others counted;
// all of it on a screen (24 lines of 80 columns).
TEST(Summary, WhatChangedOverALongRunInAScreenful) {
  const std::vector<std::string> names = five();
  // Stretches of worse (z 5) and too even (z -5) blocks, by hand: lengths 3, 1, 10, 2, 7, 5.
  const struct {
    int first, last;
    double z;
  } off[] = {{1, 3, 5},      {20, 20, -5},  {100, 109, 5},
             {500, 501, -5}, {900, 906, 5}, {14000, 14004, -5}};
  summary s(kSlots);
  for (int i = 1; i <= 15000; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * uint64_t(i) - 1;
    std::vector<assessment> a(names.size(), made(0.5, 0.5));
    for (const auto& o : off) {
      if (i >= o.first && i <= o.last) a[1] = made(o.z, 0.5);
    }
    if (i > 14990) a[2] = made(-4, 0.5);  // too even at the end
    s.add(b, a);
  }
  const std::string t = s.text();
  EXPECT_NE(t.find("\nCRC32K1_8slice consistent from block 14,005 on; worse or too even in 28 "
                   "blocks,\n               6 stretches: 1-3 worse, 100-109 worse, 900-906 worse,\n"
                   "               14,000-14,004 too even, and 2 shorter\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\nCRC32K2_8slice too even from block 14,991 on; worse or too even in 10 "
                   "blocks, 1\n               stretch: 14,991-15,000 too even\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\nFNV1A_Vandrel  consistent from block 1 on; never worse or too even\n"),
            std::string::npos)
      << t;
  size_t lines = 0, widest = 0;
  std::istringstream in(t);
  for (std::string line; std::getline(in, line); ++lines) widest = std::max(widest, line.size());
  EXPECT_LE(lines, 24u) << t;
  EXPECT_LE(widest, 80u) << t;
}

// What a plot holds, as a real XML parser reads it (which also judges it well-formed): a line
// per element that tells, "what FUNCTION STATISTIC fields", for the elements the tests below
// look at. Empty if the document does not parse.
std::vector<std::vector<std::string>> plot_parts(const std::string& doc) {
  const std::string path = ::testing::TempDir() + "analyze_plot_" + std::to_string(getpid());
  std::ofstream(path) << doc;
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot(); ns = '{http://www.w3.org/2000/svg}'\n"
      "print('svg', r.tag == ns + 'svg')\n"
      "t = ' '.join(''.join(x.itertext()) for x in r.iter(ns + 'text'))\n"
      "print('log', 'keys per slot (n/m), on a log scale' in t)\n"
      "print('empty', 'No complete report block' in t)\n"
      "for g in r.iter(ns + 'g'):\n"
      "  if g.get('class') != 'function': continue\n"
      "  f = g.get('data-name'); print('function', f)\n"
      "  for e in g:\n"
      "    c = e.get('class')\n"
      "    if c == 'xtick': print('xtick', f, '-', e.get('x'), e.text)\n"
      "    if c == 'verdict': print('verdict', f, '-', e.get('x'), e.get('data-blocks'), "
      "e.get('fill'))\n"
      "    if e.tag != ns + 'g' or c != 'panel': continue\n"
      "    s = e.get('data-statistic'); print('panel', f, s)\n"
      "    for m in e:\n"
      "      k = m.get('class')\n"
      "      if k == 'frame': print('frame', f, s, m.get('y'), m.get('height'))\n"
      "      if k == 'ylabel': print('ylabel', f, s, m.text.replace(' ', '_'))\n"
      "      if k == 'note': print('note', f, s, 'not drawn' in m.text)\n"
      "      if k == 'powerless': print('powerless', f, s, m.get('x'))\n"
      "      if k == 'mark' and m.tag == ns + 'circle': print('mark', f, s, m.get('cx'), "
      "m.get('cy'), 1, m.get('fill'))\n"
      "      if k == 'mark' and m.tag == ns + 'rect': print('mark', f, s, "
      "float(m.get('x')) + 3, float(m.get('y')) + 3, 1, m.get('fill'))\n"
      "      if k == 'stretch': print('mark', f, s, float(m.get('x')) + 1.5, m.get('y'), "
      "m.get('data-blocks'), m.get('fill'))\n"
      "\" " +
      path;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::vector<std::string>> out;
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = buf; *c != '\0' && *c != '\n'; ++c) {
      if (*c == ' ') {
        words.push_back(word), word.clear();
      } else {
        word += *c;
      }
    }
    words.push_back(word);
    out.push_back(words);
  }
  if (p != nullptr) pclose(p);
  std::remove(path.c_str());
  return out;
}

// The parts of one kind, of one function (and statistic) where given.
std::vector<std::vector<std::string>> parts(const std::vector<std::vector<std::string>>& all,
                                            const std::string& what, const std::string& f = "",
                                            const std::string& statistic = "") {
  std::vector<std::vector<std::string>> out;
  for (const auto& w : all) {
    if (w[0] != what) continue;
    if (!f.empty() && (w.size() < 2 || w[1] != f)) continue;
    if (!statistic.empty() && (w.size() < 3 || w[2] != statistic)) continue;
    out.push_back(w);
  }
  return out;
}

bool have_python() {
  return std::system("/usr/bin/python3 -c 'import xml.etree.ElementTree' 2>/dev/null") == 0;
}

// The colours of the verdicts, and of a weak one, as the legend gives them.
const char* kWorse = "#c62828";
const char* kTooEven = "#1565c0";
const char* kConsistent = "#2e7d32";
const char* kWeak = "#bdbdbd";

// A block's verdict by the rule the tests hold it to: z beyond +3 worse, below -3 too even.
verdict by_z(double z) {
  return z > 3 ? verdict::worse : z < -3 ? verdict::too_even : verdict::consistent;
}
const char* color_of(double z) {
  const verdict v = by_z(z);
  return v == verdict::worse ? kWorse : v == verdict::too_even ? kTooEven : kConsistent;
}

// An assessment of the free slots alone, `expected` of them expected free: weak below 100.
assessment free_only(double z, double expected) {
  assessment a;
  a.z_free = z;
  a.expected_free = expected;
  a.p_max_at_least = 0.5;
  a.v = by_z(z);
  a.weak = expected < 100;
  return a;
}

// x of k keys a slot on a log axis over x = 70..800 whose labels run from the decade `lo` to
// `hi`, and room at the left, a factor 1.15 below `lo`, for a block at `lo` to stand clear.
double log_x(double k, double lo, double hi) {
  lo /= 1.15;
  return 70 + 730 * std::log10(k / lo) / std::log10(hi / lo);
}

// 16 blocks, 1 to 16 keys a slot, the free slots without power from block 14: a mark per
// block up to 13, where each panel has its verdict's colour and stands inside its own frame on
// its own scale; none after, a note and a shaded stretch instead; the strip has all 16, the
// last three weak. The axis runs from 1 to 20, the first of 1, 2, 5 x 10^k past 16 by a tenth.
TEST(Svg, SixteenBlocksAMarkEachOnALogAxis) {
  if (!have_python()) GTEST_SKIP() << "no python3 to parse the SVG";
  const std::vector<std::string> names = five();
  auto z_of = [](size_t f, int i) {
    const double crc[4][16] = {{0.1, -1, 2, 3.5, 1, 0, -0.5, 0.2, 1, 2, -2, 0, 0.5, 0, 0, 0},
                               {-4, -3.5, -1, 0, 1, 2, 2.5, 0, 0, 0, -1, -1, 0, 0, 0, 0},
                               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
                               {-2, 2, -2, 2, -2, 2, -2, 2, -2, 2, -2, 2, -2, 0, 0, 0}};
    return f == 0 ? 190.0 - 14 * i : crc[f - 1][i];
  };
  summary s(kSlots);
  for (int i = 0; i < 16; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * uint64_t(i + 1) - 1;
    std::vector<assessment> a;
    for (size_t f = 0; f < names.size(); ++f) a.push_back(free_only(z_of(f, i), i < 13 ? 1e4 : 10));
    s.add(b, a);
  }
  const auto all = plot_parts(svg_plot(s));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], (std::vector<std::string>{"svg", "True"}));
  EXPECT_EQ(all[1], (std::vector<std::string>{"log", "True"}));
  ASSERT_EQ(parts(all, "function").size(), names.size());
  double fnv_top = 0, crc_top = 0;
  for (size_t f = 0; f < names.size(); ++f) {
    SCOPED_TRACE(names[f]);
    EXPECT_EQ(parts(all, "function")[f][1], names[f]);
    EXPECT_EQ(parts(all, "panel", names[f]).size(), 1u);  // no pairs: the free slots' alone
    ASSERT_EQ(parts(all, "frame", names[f], "free").size(), 1u);
    const double top = std::stod(parts(all, "frame", names[f], "free")[0][3]);
    const double height = std::stod(parts(all, "frame", names[f], "free")[0][4]);
    EXPECT_EQ(parts(all, "ylabel", names[f], "free")[0][3], "z_of_free_slots");
    const auto marks = parts(all, "mark", names[f], "free");
    ASSERT_EQ(marks.size(), 13u);
    for (int i = 0; i < 13; ++i) {
      EXPECT_NEAR(std::stod(marks[i][3]), log_x(i + 1 - 1.0 / kSlots, 1, 20), 0.01) << i;
      EXPECT_EQ(marks[i][6], color_of(z_of(f, i))) << i;
      EXPECT_GT(std::stod(marks[i][3]), 72) << i;  // clear of the frame
      const double y = std::stod(marks[i][4]);
      EXPECT_GT(y, top + 2) << i;
      EXPECT_LT(y, top + height - 2) << i;
    }
    // On its own scale: FNV's 190 at the top of its panel, as a CRC's 3.5 is near its top.
    if (f == 0) fnv_top = std::stod(marks[0][4]) - top;
    if (f == 1) crc_top = std::stod(marks[3][4]) - top;
    // Blocks 14 to 16 left out, said so, the shading from block 14's column on.
    EXPECT_EQ(parts(all, "note", names[f], "free").size(), 1u);
    ASSERT_EQ(parts(all, "powerless", names[f], "free").size(), 1u);
    EXPECT_NEAR(std::stod(parts(all, "powerless", names[f], "free")[0][3]), log_x(14, 1, 20) - 2,
                0.1);
    const auto strip = parts(all, "verdict", names[f]);
    ASSERT_EQ(strip.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(strip[i][4], "1");
      EXPECT_EQ(strip[i][5], i < 13 ? color_of(z_of(f, i)) : kWeak) << i;
    }
    std::vector<std::string> ticks;
    for (const auto& t : parts(all, "xtick", names[f])) ticks.push_back(t[4]);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1", "2", "5", "10", "20"}));
    EXPECT_NEAR(std::stod(parts(all, "xtick", names[f])[3][3]), log_x(10, 1, 20), 0.01);
  }
  // Both in the top quarter of a panel 100 high: neither flattened by the other's range.
  EXPECT_LE(fnv_top, 25);
  EXPECT_LE(crc_top, 25);
}

// 2,000 blocks with pairs: a panel of the pairs' z above the free slots' for each function;
// marks per stretch where the blocks crowd, every block counted once in its verdict's colour;
// the free slots' 13 blocks with power grey, as the pairs decide. The axis runs from 1 to
// 5,000 and labels its decades.
TEST(Svg, TwoThousandBlocksWithPairsInStretches) {
  if (!have_python()) GTEST_SKIP() << "no python3 to parse the SVG";
  const std::vector<std::string> names = {"FNV1A_Vandrel", "CRC32K1_8slice"};
  auto z_of = [](size_t f, int block) {
    if (f == 0) return 300.0;
    if (block <= 2) return -4.0;
    if (block >= 400 && block <= 550) return 4.0;
    return std::sin(block) * 2;
  };
  summary s(kSlots);
  for (int i = 1; i <= 2000; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * uint64_t(i) - 1;
    std::vector<assessment> a;
    for (size_t f = 0; f < names.size(); ++f) {
      assessment x = free_only(0.5, i <= 13 ? 1e4 : 10);
      x.has_pairs = true;
      x.weak = false;
      x.z_pairs = z_of(f, i);
      x.v = by_z(x.z_pairs);
      a.push_back(x);
    }
    s.add(b, a);
  }
  const auto all = plot_parts(svg_plot(s));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], (std::vector<std::string>{"svg", "True"}));
  for (size_t f = 0; f < names.size(); ++f) {
    SCOPED_TRACE(names[f]);
    const auto panels = parts(all, "panel", names[f]);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0][2], "pairs");
    EXPECT_EQ(panels[1][2], "free");
    EXPECT_EQ(parts(all, "ylabel", names[f], "pairs")[0][3], "z_of_pairs");
    // Each block once, in its verdict's colour, in columns no narrower than the marks.
    std::map<std::string, uint64_t> by_color;
    const auto marks = parts(all, "mark", names[f], "pairs");
    for (const auto& m : marks) by_color[m[6]] += std::stoull(m[5]);
    std::map<std::string, uint64_t> want;
    for (int i = 1; i <= 2000; ++i) ++want[color_of(z_of(f, i))];
    EXPECT_EQ(by_color, want);
    EXPECT_LE(marks.size(), (f == 0 ? 1 : 3) * (730 / 4 + 1));
    uint64_t free_blocks = 0;
    for (const auto& m : parts(all, "mark", names[f], "free")) {
      free_blocks += std::stoull(m[5]);
      EXPECT_EQ(m[6], "#9e9e9e");
    }
    EXPECT_EQ(free_blocks, 13u);
    std::map<std::string, uint64_t> strip;
    for (const auto& v : parts(all, "verdict", names[f])) strip[v[5]] += std::stoull(v[4]);
    EXPECT_EQ(strip, want);
    // FNV's blocks all worse: a mark each where they stand apart (about the first 50 on this
    // axis), then one bar for the rest.
    if (f == 0) {
      EXPECT_LE(parts(all, "verdict", names[f]).size(), 60u);
    }
    std::vector<std::string> ticks;
    for (const auto& t : parts(all, "xtick", names[f])) ticks.push_back(t[4]);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1", "10", "100", "1,000"}));
    EXPECT_NEAR(std::stod(parts(all, "xtick", names[f])[3][3]), log_x(1000, 1, 5000), 0.01);
  }
}

TEST(Svg, NoBlockGivesAMessage) {
  if (!have_python()) GTEST_SKIP() << "no python3 to parse the SVG";
  const auto all = plot_parts(svg_plot(summary(kSlots)));
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], (std::vector<std::string>{"svg", "True"}));
  EXPECT_EQ(all[2], (std::vector<std::string>{"empty", "True"}));
  EXPECT_TRUE(parts(all, "function").empty());
}

}  // namespace
}  // namespace hoppath
