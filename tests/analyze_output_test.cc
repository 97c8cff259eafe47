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

assessment made(double z, double p) {
  assessment a;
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

// Well-formedness is judged by a real XML parser, which also counts what the plot holds.
std::string check_svg(const std::string& doc) {
  const std::string path = ::testing::TempDir() + "analyze_plot_" + std::to_string(getpid());
  std::ofstream(path) << doc;
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot(); ns = '{http://www.w3.org/2000/svg}'\n"
      "t = ' '.join(''.join(x.itertext()) for x in r.iter(ns + 'text'))\n"
      "print(r.tag == ns + 'svg', len(list(r.iter(ns + 'polyline'))),"
      " len(list(r.iter(ns + 'circle'))), sum(n in t for n in sys.argv[2:]),"
      " 'keys per slot (n/m)' in t, 'No complete report block' in t)\" " +
      path + " FNV1A_Vandrel CRC32K1_8slice CRC32K2_8slice CRC32C1_8slice CRC32C2_8slice xxh32";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256] = "";
  if (p == nullptr || std::fgets(buf, sizeof buf, p) == nullptr) buf[0] = '\0';
  if (p != nullptr) pclose(p);
  std::remove(path.c_str());
  return buf;
}

summary run_of(const std::vector<std::vector<double>>& z, const std::vector<std::string>& names) {
  summary s(kSlots);
  for (size_t i = 0; i < z.size(); ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * (i + 1);
    std::vector<assessment> a;
    for (double v : z[i]) a.push_back(made(v, 0.5));
    s.add(b, a);
  }
  return s;
}

TEST(Svg, APanelPerFunctionOnePointPerBlockOrAMessage) {
  if (std::system("/usr/bin/python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no python3 to parse the SVG";
  }
  std::vector<std::vector<double>> z;
  for (int i = 1; i <= 60; ++i) z.push_back({0.1 * i, -1, kInf, -kInf, std::sin(i), 3.0});
  const std::vector<std::string> six = with({"xxh32"});
  // Three legend markers, then the points; a line per function once there are two blocks.
  EXPECT_EQ(check_svg(svg_plot(run_of(z, six))), "True 6 363 6 True False\n");
  EXPECT_EQ(check_svg(svg_plot(run_of({z[0]}, six))), "True 0 9 6 True False\n");
  EXPECT_EQ(check_svg(svg_plot(run_of({z[0]}, five()))), "True 0 8 5 True False\n");
  EXPECT_EQ(check_svg(svg_plot(summary(kSlots))), "True 0 0 0 False True\n");
}

struct circle {
  double x, y;
};

// The data points (radius 3; the legend's have 4), in document order.
std::vector<circle> circles(const std::string& doc) {
  std::vector<circle> out;
  const std::string start = "<circle cx=\"";
  for (size_t at = doc.find(start); at != std::string::npos; at = doc.find(start, at + 1)) {
    char* end = nullptr;
    const double x = std::strtod(doc.c_str() + at + start.size(), &end);
    if (std::strncmp(end, "\" cy=\"", 6) != 0) continue;
    const double y = std::strtod(end + 6, &end);
    if (std::strncmp(end, "\" r=\"3\"", 7) == 0) out.push_back({x, y});
  }
  return out;
}

// The issue a single scale had: one function far from random squashed the others flat.
TEST(Svg, EachPanelKeepsItsOwnScale) {
  const std::string doc = svg_plot(run_of({{180, 1, -1, 2, 0}, {190, -1, 1, -2, 0}}, five()));
  const std::vector<circle> c = circles(doc);
  ASSERT_EQ(c.size(), 10u);
  // x in keys per slot: 1 and 2 on an axis from 0 to 2.5 (steps of 0.5) over x = 70..800.
  EXPECT_NEAR(c[0].x, 70 + 730 * 1 / 2.5, 0.01);
  EXPECT_NEAR(c[1].x, 70 + 730 * 2 / 2.5, 0.01);
  EXPECT_NE(doc.find(">2.5</text>"), std::string::npos);
  // Each panel is 100 high; z = +-2 on a CRC's panel (-4..4) lies 50 apart, as +-150 would
  // on FNV's (-50..250 in steps of 50, a margin above 190): neither is flattened by the
  // other.
  EXPECT_NEAR(c[7].y - c[6].y, 50, 0.01);  // CRC32C1_8slice: +2 above -2
  EXPECT_NEAR(c[3].y - c[2].y, 25, 0.01);  // CRC32K1_8slice: +1 above -1
  EXPECT_NEAR(c[1].y - c[0].y, -100.0 * 10 / 300, 0.01);
  EXPECT_NE(doc.find(">250</text>"), std::string::npos);
  // Every point inside its own panel: panel i spans y = 90 + 152 i to 190 + 152 i.
  for (size_t i = 0; i < c.size(); ++i) {
    const double top = 90 + 152.0 * static_cast<double>(i / 2);
    EXPECT_GT(c[i].y, top) << i;
    EXPECT_LT(c[i].y, top + 100) << i;
  }
}

// One block, values that fall on a tick: every point stands clear of its panel's frame.
TEST(Svg, PointsStandClearOfTheFrame) {
  const std::vector<circle> c = circles(svg_plot(run_of({{-9.87, 200, -150, 4, -4}}, five())));
  ASSERT_EQ(c.size(), 5u);
  for (size_t i = 0; i < c.size(); ++i) {
    const double top = 90 + 152.0 * static_cast<double>(i);
    EXPECT_GT(c[i].y, top + 2) << i;
    EXPECT_LT(c[i].y, top + 98) << i;
    EXPECT_GT(c[i].x, 72) << i;
    EXPECT_LT(c[i].x, 798) << i;
  }
}

// With pairs lines each panel also has the pairs' z, as squares on a line of their own, the
// free slots' points then grey; without them, weak blocks are hollow rings.
TEST(Svg, PairsSquaresAndWeakRings) {
  const std::vector<std::string> names = {"FNV1A_Vandrel", "CRC32K1_8slice"};
  summary s(kSlots);
  for (int i = 0; i < 3; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * (i + 1);
    std::vector<assessment> a = {made(100, 0.5), made(1, 0.5)};
    for (int f = 0; f < 2; ++f) {
      a[f].has_pairs = true;
      a[f].z_pairs = f == 0 ? 200 + i : -1;
      a[f].v = judge(a[f].z_pairs, 0.5);
    }
    s.add(b, a);
  }
  std::string doc = svg_plot(s);
  auto count = [&doc](const std::string& what) {
    size_t n = 0;
    for (size_t at = doc.find(what); at != std::string::npos; at = doc.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\" width=\"6\" height=\"6\" fill=\"#c62828\"/>"), 3u);  // FNV's, worse
  EXPECT_EQ(count("\" width=\"6\" height=\"6\" fill=\"#2e7d32\"/>"), 3u);  // CRC's, consistent
  EXPECT_EQ(count("r=\"3\" fill=\"#999\"/>"), 6u);
  EXPECT_EQ(count("<polyline "), 4u);
  EXPECT_NE(doc.find("last z of pairs +202.00; blocks: 0 consistent, 0 too even, 3 worse"),
            std::string::npos);
  EXPECT_NE(doc.find("z of colliding pairs (the verdict)"), std::string::npos);

  summary w(kSlots);
  for (int i = 0; i < 3; ++i) {
    block b = sample_block(names);
    for (report_line& l : b.lines) l.derivatives = kSlots * (i + 14);
    std::vector<assessment> a = {made(5 - i, 0.5), made(0.5, 0.5)};
    for (assessment& x : a) x.weak = i > 0;
    w.add(b, a);
  }
  doc = svg_plot(w);
  EXPECT_EQ(count("r=\"3\" fill=\"white\""), 4u);
  EXPECT_EQ(count("width=\"6\" height=\"6\""), 0u);  // no pairs, no squares
  EXPECT_NE(doc.find("last z +5.00 (before the weak blocks); blocks: 0 consistent, 0 too even, "
                     "1 worse, 2 weak"),
            std::string::npos)
      << doc;
}

}  // namespace
}  // namespace hoppath
