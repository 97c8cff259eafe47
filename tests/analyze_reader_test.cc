#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "analyze/reader.h"
#include "analyze_fixture.h"

namespace analyze {
namespace {

const char kRealLine[] =
    "FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863; 000,000,003 x "
    "MAXcollisionsAtSomeSlots = 000,009; HASHfreeSLOTS = 0,024,690,213; HashUtilization = 063%";

TEST(ParseReportLine, ReadsEveryField) {
  Report r;
  ASSERT_TRUE(ParseReportLine(kRealLine, &r));
  EXPECT_EQ(r.function, 0);
  EXPECT_EQ(r.derivatives, 67108863u);
  EXPECT_EQ(r.slots_at_max, 3u);
  EXPECT_EQ(r.max, 9u);
  EXPECT_EQ(r.free, 24690213u);
  EXPECT_EQ(r.utilization, 63);

  // Every function's label, and the widest value each field can hold.
  for (int f = 0; f < kFunctions; ++f) {
    const Report big{f, 99999999999999, 999999999, 999999, 9999999999, 100};
    ASSERT_TRUE(ParseReportLine(ReportLine(big), &r)) << ReportLine(big);
    EXPECT_EQ(r.function, f);
    EXPECT_EQ(r.derivatives, big.derivatives);
    EXPECT_EQ(r.slots_at_max, big.slots_at_max);
    EXPECT_EQ(r.max, big.max);
    EXPECT_EQ(r.free, big.free);
    EXPECT_EQ(r.utilization, 100);
  }
}

TEST(ParseReportLine, RejectsNearMisses) {
  const std::string real = kRealLine;
  auto replaced = [&real](const std::string& from, const std::string& to) {
    std::string s = real;
    return s.replace(s.find(from), from.size(), to);
  };
  const std::string cases[] = {
      replaced("FNV1A_Vandrel : ", "FNV1A_Vandrel: "),      // label not padded
      replaced("00,000,067,108,863", "0,000,067,108,863"),  // field one short
      replaced("067,108", "067.108"),                       // wrong separator
      replaced("000,009", "0000,09"),                       // comma misplaced
      replaced("0,024,690,213", "0,024,69x,213"),           // not a digit
      replaced("063%", "101%"),                             // beyond 100 percent
      replaced("HASHfreeSLOTS", "HASHfreeSlots"),           // wrong word
      real + " ",                                           // trailing text
      real + "\r",                                          // CRLF
      real.substr(0, real.size() - 1),                      // cut before "%"
      real.substr(0, 60),                                   // cut mid-line
  };
  for (const std::string& line : cases) {
    Report r;
    EXPECT_TRUE(LooksLikeReport(line)) << line;
    EXPECT_FALSE(ParseReportLine(line, &r)) << line;
  }
}

struct Outcome {
  std::vector<Block> blocks;
  std::vector<std::pair<uint64_t, std::string>> problems;
  uint64_t cut_short = 0, skipped = 0;
};

Outcome ReadAll(const std::string& text) {
  Outcome run;
  Reader reader(
      [&run](uint64_t line, const std::string& what) { run.problems.emplace_back(line, what); });
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Block b;
    if (reader.Feed(line, &b)) run.blocks.push_back(b);
  }
  reader.Finish();
  run.cut_short = reader.cut_short();
  run.skipped = reader.skipped();
  EXPECT_EQ(reader.complete(), run.blocks.size());
  return run;
}

std::string Lines(const std::string& block, int from, int count) {
  std::istringstream in(block);
  std::string line, out;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i >= from && i < from + count) out += line + "\n";
  }
  return out;
}

TEST(Reader, WholeRunWithMalformedLineAndTruncatedEnd) {
  const uint64_t step = 67108863;
  const std::string bad = BlockText(2 * step, 9000000);
  std::string text = Preamble();      // lines 1-76
  text += BlockText(step, 24690213);  // 77-81
  text += Lines(bad, 0, 2) + "CRC32K2_8slice: KT_derivatives = 00,000,134,2\n" +
          Lines(bad, 3, 2);              // 82-86, malformed at 84
  text += BlockText(3 * step, 3000000);  // 87-91
  text +=
      "\nTotal recursions(jumps i.e. knight's moves): 123\n"
      "Total solutions(tours): 45\n";                 // 92-94
  text += Lines(BlockText(4 * step, 1000000), 0, 3);  // 95-97, input ends

  const Outcome run = ReadAll(text);
  ASSERT_EQ(run.blocks.size(), 2u);
  EXPECT_EQ(run.blocks[0].first_line, 77u);
  EXPECT_EQ(run.blocks[1].first_line, 87u);
  for (int f = 0; f < kFunctions; ++f) {
    EXPECT_EQ(run.blocks[0].reports[f].function, f);
    EXPECT_EQ(run.blocks[0].reports[f].derivatives, step);
    EXPECT_EQ(run.blocks[0].reports[f].free, 24690213u + 1000 * f);
    EXPECT_EQ(run.blocks[1].reports[f].derivatives, 3 * step);
  }
  // The two lines after the malformed one begin no block: they are strays.
  ASSERT_EQ(run.problems.size(), 5u);
  EXPECT_EQ(run.problems[0].first, 84u);
  EXPECT_NE(run.problems[0].second.find("malformed"), std::string::npos);
  EXPECT_EQ(run.problems[1].first, 82u);
  EXPECT_NE(run.problems[1].second.find("cut short after 2 of 5"), std::string::npos);
  EXPECT_EQ(run.problems[2].first, 85u);
  EXPECT_NE(run.problems[2].second.find("CRC32C1_8slice line outside a block"), std::string::npos);
  EXPECT_EQ(run.problems[3].first, 86u);
  EXPECT_EQ(run.problems[4].first, 95u);
  EXPECT_NE(run.problems[4].second.find("cut short after 3 of 5 lines, by the end of the input"),
            std::string::npos);
  EXPECT_EQ(run.cut_short, 2u);
  EXPECT_EQ(run.skipped, 3u);
}

TEST(Reader, InterruptedBlocksAreNotCounted) {
  const std::string a = BlockText(100, 50);
  const std::string b = BlockText(200, 40);
  struct Case {
    std::string name, text, why;
    uint64_t first_line;
  };
  const Case cases[] = {
      {"functions swapped", Lines(a, 0, 2) + Lines(a, 3, 1) + Lines(a, 2, 1) + Lines(a, 4, 1),
       "CRC32C1_8slice line where CRC32K2_8slice was due", 1},
      {"derivatives change", Lines(a, 0, 3) + Lines(b, 3, 2), "whose KT_derivatives differ", 1},
      {"other text inside", Lines(a, 0, 4) + "\n" + Lines(a, 4, 1), "not a report line", 1},
      {"new block begins", Lines(a, 0, 1) + b, "FNV1A_Vandrel line where CRC32K1_8slice", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = ReadAll(c.text + b);
    EXPECT_EQ(run.cut_short, 1u);
    ASSERT_FALSE(run.problems.empty());
    EXPECT_EQ(run.problems[0].first, c.first_line);
    EXPECT_NE(run.problems[0].second.find(c.why), std::string::npos) << run.problems[0].second;
    // What follows is read as usual, and only complete blocks count.
    ASSERT_FALSE(run.blocks.empty());
    for (const Block& blk : run.blocks) {
      for (int f = 0; f < kFunctions; ++f) EXPECT_EQ(blk.reports[f].function, f);
    }
    EXPECT_EQ(run.blocks.back().reports[0].derivatives, 200u);
  }
}

}  // namespace
}  // namespace analyze

namespace analyze {
namespace {

// The settings lines name the CRCs with the same labels as the report lines.
TEST(Reader, PolynomialLinesAreSettingsNotReports) {
  const std::string text =
      "Polynomials used:\n"
      "CRC32C1_8slice: 0x82F63B78 \n"
      "CRC32C2_8slice: 0x8F6E37A0 \n"
      "CRC32K1_8slice: 0xBA0DC66B \n"
      "CRC32K2_8slice: 0x90022004 \n" +
      BlockText(67108863, 24690213);
  const Outcome run = ReadAll(text);
  EXPECT_EQ(run.blocks.size(), 1u);
  EXPECT_TRUE(run.problems.empty()) << run.problems.front().second;
}

}  // namespace
}  // namespace analyze
