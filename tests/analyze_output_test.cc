#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "analyze/assess.h"
#include "analyze/format.h"
#include "analyze/svg.h"
#include "analyze/table.h"

namespace analyze {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Judge, Thresholds) {
  struct Case {
    double z, p;
    Verdict want;
  };
  for (const Case c : {Case{0, 0.5, Verdict::kConsistent}, Case{3, 0.5, Verdict::kConsistent},
                       Case{3.01, 0.5, Verdict::kWorse}, Case{-3, 0.5, Verdict::kConsistent},
                       Case{-3.01, 0.5, Verdict::kMoreEven}, Case{0, 0.001, Verdict::kConsistent},
                       Case{0, 0.00099, Verdict::kWorse}, Case{-5, 0.0001, Verdict::kWorse},
                       Case{kInf, 1, Verdict::kWorse}}) {
    EXPECT_EQ(Judge(c.z, c.p), c.want) << c.z << " " << c.p;
  }
  EXPECT_STREQ(VerdictText(Verdict::kConsistent), "consistent with random");
  EXPECT_STREQ(VerdictText(Verdict::kMoreEven), "more even than random");
  EXPECT_STREQ(VerdictText(Verdict::kWorse), "worse than random");
}

Assessment Made(double z, double p) {
  Assessment a;
  a.z_free = z;
  a.p_max_at_least = p;
  a.verdict = Judge(z, p);
  return a;
}

TEST(Rank, VerdictThenDistanceThenMaxTail) {
  const Assessments a = {Made(-0.5, 0.2), Made(4, 0.9), Made(0.5, 0.6), Made(-3.5, 0.9),
                         Made(0.1, 0.0001)};
  const std::array<int, kFunctions> want = {2, 0, 3, 4, 1};
  EXPECT_EQ(Rank(a), want);
}

TEST(Grouped, Numbers) {
  EXPECT_EQ(Grouped(0, 0), "0");
  EXPECT_EQ(Grouped(999, 0), "999");
  EXPECT_EQ(Grouped(1000, 0), "1,000");
  EXPECT_EQ(Grouped(67108864, 0), "67,108,864");
  EXPECT_EQ(Grouped(24687971.57, 1), "24,687,971.6");
  EXPECT_EQ(Grouped(-1234.5, 2), "-1,234.50");
  EXPECT_EQ(Grouped(kInf, 1), "inf");
}

Block SampleBlock() {
  Block b;
  for (int f = 0; f < kFunctions; ++f) {
    b.reports[f] = Report{f, 67108863, uint64_t(3 + f), 9, uint64_t(24690213 - f), 63};
  }
  return b;
}

TEST(Csv, HeaderAndRowFormats) {
  EXPECT_EQ(CsvHeader(),
            "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
            "p_max_at_least,expected_at_max,verdict\n");
  Assessments a;
  for (int f = 0; f < kFunctions; ++f) a[f] = Made(0, 1);
  a[0] = {24687971.5704, 2554.12937, 0.87765, 0.99999951, 68.0333912, Verdict::kConsistent};
  a[1] = {0.5, 0.25, -kInf, 1.5e-7, 0.001, Verdict::kWorse};
  a[2].verdict = Verdict::kMoreEven;
  const std::string rows = CsvRows(SampleBlock(), a);
  EXPECT_EQ(rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1),
            "67108863,FNV1A_Vandrel,9,3,24690213,24687971.570,2554.129,0.8777,9.999995e-01,"
            "6.803339e+01,consistent with random\n"
            "67108863,CRC32K1_8slice,9,4,24690212,0.500,0.250,-inf,1.500000e-07,1.000000e-03,"
            "worse than random\n");
  EXPECT_NE(rows.find("\n67108863,CRC32K2_8slice,9,5,24690211,"), std::string::npos);
  EXPECT_NE(rows.find(",more even than random\n"), std::string::npos);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), kFunctions);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ','), 10 * kFunctions);
}

TEST(Table, ShowsEveryFunctionAndTheRanking) {
  Assessments a;
  for (int f = 0; f < kFunctions; ++f) a[f] = Made(0.1 * (kFunctions - f), 0.5);
  a[3] = Made(7, 0.5);
  const std::string t = Table(SampleBlock(), a, kSlots);
  EXPECT_NE(t.find("KT_derivatives = 67,108,863 (1.000 keys a slot)"), std::string::npos) << t;
  EXPECT_NE(t.find("CRC32C1_8slice     9           6"), std::string::npos) << t;
  EXPECT_NE(t.find("24,690,210"), std::string::npos) << t;
  EXPECT_NE(t.find("+7.00  worse than random\n"), std::string::npos) << t;
  EXPECT_NE(t.find("1. CRC32C2_8slice 2. CRC32K2_8slice 3. CRC32K1_8slice 4. FNV1A_Vandrel "
                   "5. CRC32C1_8slice\n"),
            std::string::npos)
      << t;
}

// Well-formedness is judged by a real XML parser, which also counts what
// the plot must hold: a polyline and a legend entry per function.
std::string CheckSvg(const std::string& doc) {
  const std::string path = testing::TempDir() + "analyze_plot.svg";
  std::ofstream(path) << doc;
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot(); ns = '{http://www.w3.org/2000/svg}'\n"
      "t = ' '.join(x.text or '' for x in r.iter(ns + 'text'))\n"
      "print(r.tag == ns + 'svg', len(list(r.iter(ns + 'polyline'))),"
      " all(n in t for n in sys.argv[2:]), 'KT_derivatives' in t, 'z of free slots' in t)\" " +
      path + " FNV1A_Vandrel CRC32K1_8slice CRC32K2_8slice CRC32C1_8slice CRC32C2_8slice";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256] = "";
  if (p == nullptr || std::fgets(buf, sizeof buf, p) == nullptr) buf[0] = '\0';
  if (p != nullptr) pclose(p);
  return buf;
}

TEST(Svg, WellFormedWithAxesAndLegend) {
  if (std::system("/usr/bin/python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no python3 to parse the SVG";
  }
  std::vector<Sample> samples;
  for (uint64_t i = 1; i <= 60; ++i) {
    samples.push_back({i * 67108863, {0.1 * i, -1, kInf, -kInf, std::sin(double(i))}});
  }
  EXPECT_EQ(CheckSvg(Svg(samples)), "True 5 True True True\n");
  EXPECT_EQ(CheckSvg(Svg({samples[0]})), "True 5 True True True\n");
  EXPECT_EQ(CheckSvg(Svg({})), "True 5 True True True\n");
}

TEST(Svg, PointsFollowTheData) {
  const std::string doc = Svg({{0, {-4, 0, 0, 0, 4}}, {100, {4, 0, 0, 0, kInf}}});
  // x spans 80..660 over 0..100; y spans 430..50 over -4..4.
  EXPECT_NE(doc.find("points=\"80.00,430.00 660.00,50.00 \""), std::string::npos) << doc;
  EXPECT_NE(doc.find("points=\"80.00,240.00 660.00,240.00 \""), std::string::npos);
  EXPECT_NE(doc.find("points=\"80.00,50.00 660.00,50.00 \""), std::string::npos);
}

}  // namespace
}  // namespace analyze
