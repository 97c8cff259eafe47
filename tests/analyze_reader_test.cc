// The reader: report lines parsed exactly, blocks of any number of functions, and the lines
// that cut a block short.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "analyze/reader.h"
#include "analyze_fixture.h"

namespace hoppath {
namespace {

// A line as hoppath a8 16384 printed it.
const char kRealLine[] =
    "FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863; 000,000,003 x "
    "MAXcollisionsAtSomeSlots = 000,009; HASHfreeSLOTS = 0,024,690,213; HashUtilization = 063%";

TEST(ParseReportLine, ReadsEveryField) {
  report_line r;
  ASSERT_TRUE(parse_report_line(kRealLine, &r));
  EXPECT_EQ(r.name, "FNV1A_Vandrel");
  EXPECT_EQ(r.derivatives, 67108863u);
  EXPECT_EQ(r.slots_at_max, 3u);
  EXPECT_EQ(r.max, 9u);
  EXPECT_EQ(r.free, 24690213u);
  EXPECT_EQ(r.utilization, 63);

  // Every label, the five's and added ones up to the full width, and the widest value each
  // field can hold.
  for (const std::string& name : with({"x", "xxh32", "murmur3_x86_32", "my hash"})) {
    const report_line big{name, 99999999999999, 999999999, 999999, 9999999999, 100};
    ASSERT_TRUE(parse_report_line(report_text(big), &r)) << report_text(big);
    EXPECT_EQ(r.name, name);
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
      replaced("FNV1A_Vandrel : ", "FNV1A_Vandrel_x: "),    // name past the label
      replaced("FNV1A_Vandrel : ", "              : "),     // no name
      replaced("FNV1A_Vandrel : ", " FNV1A_Vandrel: "),     // name not at the start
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
    report_line r;
    EXPECT_TRUE(looks_like_report(line, {})) << line;
    EXPECT_FALSE(parse_report_line(line, &r)) << line;
  }
}

TEST(LooksLikeReport, CutLinesOfKnownNamesAndNothingElse) {
  struct Case {
    std::string line;
    std::vector<std::string> names;
    bool want;
  };
  const Case cases[] = {
      {"CRC32K2_8slice", {}, true},                // one of the five, cut after its name
      {"FNV1A_Vandrel ", {}, true},                // and in its padding
      {"CRC32K2_8slice: KT_deri", {}, true},       // and after the colon
      {"xxh32     ", {"xxh32"}, true},             // a name the run reported
      {"xxh32     ", {}, false},                   // a name nobody reported
      {"anyname       : KT_d", {}, true},          // any label, cut after the colon
      {"CRC32C1_8slice: 0x82F63B78 ", {}, false},  // a polynomial in the settings
      {"CRC32K2_8sl", {}, false},                  // cut inside the name
      {"FNV1A_Vandrel is fine", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_report(c.line, c.names), c.want) << c.line;
}

TEST(IsHoppathLine, EveryLineAroundTheTourAndNoOtherText) {
  std::istringstream in(preamble());
  std::string line;
  int lines = 0, hoppath = 0;
  while (std::getline(in, line)) ++lines, hoppath += is_hoppath_line(line);
  EXPECT_EQ(lines, 84);
  EXPECT_EQ(hoppath, 84 - 65);  // all but the tour and its derivatives
  EXPECT_TRUE(is_hoppath_line("Added hash: xxh32 = XXH32 of libxxhash, seed 0"));
  for (const char* line : {"Hoppath.exe, revision 8raza, Vandrel, subrevision D (Selmar+).",
                           "Hoppath: Incorrect board position!",
                           "Hoppath_z8ozir_Vandrel: Needed memory allocation denied!",
                           "Total solutions(tours): 304", kRealLine}) {
    EXPECT_TRUE(is_hoppath_line(line)) << line;
  }
  for (const char* line : {"", "hello", "Note: buy milk",
                           "\x7f"
                           "ELF\x02\x01\x01"}) {
    EXPECT_FALSE(is_hoppath_line(line)) << line;
  }
}

struct outcome {
  std::vector<block> blocks;
  std::vector<int> at;  // the 1-based line after which each block came out
  std::vector<std::pair<uint64_t, std::string>> problems;
  uint64_t cut_short = 0, skipped = 0;
};

outcome read_all(const std::string& text) {
  outcome run;
  reader r(
      [&run](uint64_t line, const std::string& what) { run.problems.emplace_back(line, what); });
  std::istringstream in(text);
  std::string line;
  int n = 0;
  block b;
  while (std::getline(in, line)) {
    ++n;
    if (r.feed(line, &b)) run.blocks.push_back(b), run.at.push_back(n);
  }
  if (r.finish(&b)) run.blocks.push_back(b), run.at.push_back(n + 1);
  run.cut_short = r.cut_short();
  run.skipped = r.skipped();
  EXPECT_EQ(r.complete(), run.blocks.size());
  return run;
}

std::string lines(const std::string& text, int from, int count) {
  std::istringstream in(text);
  std::string line, out;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i >= from && i < from + count) out += line + "\n";
  }
  return out;
}

void expect_names(const block& b, const std::vector<std::string>& names) {
  ASSERT_EQ(b.lines.size(), names.size());
  for (size_t f = 0; f < names.size(); ++f) EXPECT_EQ(b.lines[f].name, names[f]);
}

TEST(Reader, WholeRunWithMalformedLineAndTruncatedEnd) {
  const uint64_t step = 67108863;
  const std::string bad = block_text(2 * step, 9000000);
  std::string text = preamble();       // lines 1-84
  text += block_text(step, 24690213);  // 85-89
  text += lines(bad, 0, 2) + "CRC32K2_8slice: KT_derivatives = 00,000,134,2\n" +
          lines(bad, 3, 2);               // 90-94, malformed at 92
  text += block_text(3 * step, 3000000);  // 95-99
  text +=
      "\nTotal recursions(jumps i.e. knight's moves): 123\n"
      "Total solutions(tours): 45\n";                  // 100-102
  text += lines(block_text(4 * step, 1000000), 0, 3);  // 103-105, input ends

  const outcome run = read_all(text);
  ASSERT_EQ(run.blocks.size(), 2u);
  EXPECT_EQ(run.blocks[0].first_line, 85u);
  EXPECT_EQ(run.blocks[1].first_line, 95u);
  EXPECT_EQ(run.at, (std::vector<int>{89, 99}));  // each at its last line
  for (int f = 0; f < kFunctions; ++f) {
    EXPECT_EQ(run.blocks[0].lines[f].name, kFunctionNames[f]);
    EXPECT_EQ(run.blocks[0].lines[f].derivatives, step);
    EXPECT_EQ(run.blocks[0].lines[f].free, 24690213u + 1000 * f);
    EXPECT_EQ(run.blocks[1].lines[f].derivatives, 3 * step);
  }
  // The two lines after the malformed one begin no block: they are strays.
  ASSERT_EQ(run.problems.size(), 5u);
  EXPECT_EQ(run.problems[0].first, 92u);
  EXPECT_NE(run.problems[0].second.find("malformed"), std::string::npos);
  EXPECT_EQ(run.problems[1].first, 90u);
  EXPECT_NE(run.problems[1].second.find("cut short after 2 of 5"), std::string::npos);
  EXPECT_EQ(run.problems[2].first, 93u);
  EXPECT_NE(run.problems[2].second.find("CRC32C1_8slice line outside a block"), std::string::npos);
  EXPECT_EQ(run.problems[3].first, 94u);
  EXPECT_EQ(run.problems[4].first, 103u);
  EXPECT_NE(run.problems[4].second.find("cut short after 3 of 5 lines, by the end of the input"),
            std::string::npos);
  EXPECT_EQ(run.cut_short, 2u);
  EXPECT_EQ(run.skipped, 3u);
}

TEST(Reader, InterruptedBlocksAreNotCounted) {
  const std::string a = block_text(100, 50);
  const std::string b = block_text(200, 40);
  struct Case {
    std::string name, text, why;
    size_t blocks;  // of b, read after the block cut short
  };
  const Case cases[] = {
      {"functions swapped", lines(a, 0, 2) + lines(a, 3, 1) + lines(a, 2, 1) + lines(a, 4, 1),
       "CRC32C1_8slice line where CRC32K2_8slice was due", 1},
      {"derivatives change", lines(a, 0, 3) + lines(b, 3, 2), "whose KT_derivatives differ", 1},
      {"other text inside", lines(a, 0, 4) + "\n" + lines(a, 4, 1), "not a report line", 1},
      {"new block begins", lines(a, 0, 1) + b, "FNV1A_Vandrel line where CRC32K1_8slice", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the settings, so that the block's size is known, and without.
    for (const std::string& before : {preamble(), std::string()}) {
      const outcome run = read_all(before + c.text + b);
      EXPECT_EQ(run.cut_short, 1u);
      ASSERT_FALSE(run.problems.empty());
      EXPECT_NE(run.problems[0].second.find(c.why), std::string::npos) << run.problems[0].second;
      // What follows is read as usual, and only complete blocks count.
      ASSERT_EQ(run.blocks.size(), c.blocks);
      for (const block& got : run.blocks) {
        expect_names(got, five());
        EXPECT_EQ(got.lines[0].derivatives, 200u);
      }
    }
  }
}

// The settings name the CRCs with the same labels as the report lines.
TEST(Reader, PolynomialLinesAreSettingsNotReports) {
  const outcome run = read_all(preamble() + block_text(67108863, 24690213));
  EXPECT_EQ(run.blocks.size(), 1u);
  EXPECT_TRUE(run.problems.empty()) << run.problems.front().second;
}

// Runs with functions added after the five: each block has every function in the run's
// order, and one that has fewer lines than the run's first block is cut short.
TEST(Reader, BlocksOfFiveSixAndNineLines) {
  const std::vector<std::vector<std::string>> added = {
      {}, {"xxh32"}, {"xxh32", "xxh3_64_low", "murmur3_32", "zlib_crc32"}};
  for (const std::vector<std::string>& extra : added) {
    const std::vector<std::string> names = with(extra);
    const int size = static_cast<int>(names.size());
    SCOPED_TRACE(size);
    const std::string one = block_text(67108863, 24690213, names);
    const std::string two = block_text(134217727, 9082197, names);
    const std::string three = block_text(201326591, 3341153, names);
    const std::string short_two = lines(two, 0, size - 1);

    // With the settings the size is known, so each block comes out at its own last line.
    const int top = 84 + 2 * static_cast<int>(extra.size());
    outcome run = read_all(preamble(extra) + one + two + short_two + three);
    ASSERT_EQ(run.blocks.size(), 3u);
    for (const block& b : run.blocks) expect_names(b, names);
    EXPECT_EQ(run.blocks[2].lines[size - 1].free, 3341153u + 1000 * (size - 1));
    EXPECT_EQ(run.at, (std::vector<int>{top + size, top + 2 * size, top + 4 * size - 1}));
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_EQ(run.problems[0].first, uint64_t(top + 2 * size + 1));
    EXPECT_NE(run.problems[0].second.find("cut short after " + std::to_string(size - 1) + " of " +
                                          std::to_string(size) + " lines"),
              std::string::npos)
        << run.problems[0].second;

    // Without them the first block ends at the line after it; the others at their own.
    run = read_all(one + two + short_two + three);
    ASSERT_EQ(run.blocks.size(), 3u);
    for (const block& b : run.blocks) expect_names(b, names);
    EXPECT_EQ(run.at, (std::vector<int>{size + 1, 2 * size, 4 * size - 1}));
    EXPECT_EQ(run.cut_short, 1u);

    // A lone block without settings ends with the input.
    run = read_all(one);
    ASSERT_EQ(run.blocks.size(), 1u);
    expect_names(run.blocks[0], names);
  }
}

// A second run in the same input brings its own functions.
TEST(Reader, EachRunHasItsOwnFunctions) {
  const std::vector<std::string> nine = with({"a", "b", "c", "d"});
  const outcome run = read_all(preamble({"a", "b", "c", "d"}) + block_text(67108863, 1, nine) +
                               preamble() + block_text(67108863, 2) + block_text(134217727, 3));
  ASSERT_EQ(run.blocks.size(), 3u);
  expect_names(run.blocks[0], nine);
  expect_names(run.blocks[1], five());
  expect_names(run.blocks[2], five());
  EXPECT_TRUE(run.problems.empty()) << run.problems.front().second;
}

TEST(ParsePairsLine, ReadsTheCountAndRejectsNearMisses) {
  std::string name;
  pair_count v = 0;
  ASSERT_TRUE(parse_pairs_line("FNV1A_Vandrel : CollidingPairs = 34,777,615", &name, &v));
  EXPECT_EQ(name, "FNV1A_Vandrel");
  EXPECT_TRUE(v == 34777615);
  // Past 2^64: three slots near 2^32 give this many.
  ASSERT_TRUE(
      parse_pairs_line("murmur3_x86_32: CollidingPairs = 27,670,116,091,236,974,595", &name, &v));
  EXPECT_EQ(name, "murmur3_x86_32");
  EXPECT_TRUE(v == pair_count{27670116091} * 1000000000 + 236974595);
  for (const char* bad : {
           "FNV1A_Vandrel : CollidingPairs = 34777615",   // no commas
           "FNV1A_Vandrel : CollidingPairs = 34,777,61",  // a group short
           "FNV1A_Vandrel : CollidingPairs = ",           // no count
           "FNV1A_Vandrel : CollidingPairs = -1",         // a sign
           "FNV1A_Vandrel: CollidingPairs = 1",           // label not padded
           "FNV1A_Vandrel : CollidingPairs=1",            // no spaces
           "FNV1A_Vandrel : CollidingPairs = 1 ",         // text after it
       }) {
    EXPECT_FALSE(parse_pairs_line(bad, &name, &v)) << bad;
  }
  // Cut short or malformed, a pairs line still means to be one; the settings line does not.
  EXPECT_TRUE(looks_like_pairs("CRC32C2_8slice: CollidingPairs = 12,3"));
  EXPECT_TRUE(looks_like_pairs("xxh32         : CollidingPairs"));
  EXPECT_FALSE(
      looks_like_pairs("Also reported: CollidingPairs, the pairs of derivatives that "
                       "share a slot"));
  EXPECT_TRUE(
      is_hoppath_line("Also reported: CollidingPairs, the pairs of derivatives that "
                      "share a slot"));
  EXPECT_TRUE(is_hoppath_line("xxh32         : CollidingPairs = 3"));
}

// With --pairs each block ends with a pairs line per function, in the block's order, and comes
// out at the last of them: with the settings, which say so, and without them.
TEST(Reader, BlocksWithPairsLines) {
  const std::vector<std::string> names = with({"xxh32"});
  const std::vector<uint64_t> p1 = {34777615, 33559076, 33535196, 33558213, 33553574, 33554431};
  const std::vector<uint64_t> p2 = {137459887, 1, 2, 3, 4, 5};
  const std::string one = block_text(67108863, 24690213, names) + pairs_text(p1, names);
  const std::string two = block_text(134217727, 9082197, names) + pairs_text(p2, names);
  const int top = 84 + 2 + 1;
  for (bool settings : {true, false}) {
    SCOPED_TRACE(settings);
    const outcome run = read_all((settings ? preamble({"xxh32"}, true) : "") + one + two);
    ASSERT_EQ(run.blocks.size(), 2u);
    EXPECT_TRUE(run.problems.empty()) << run.problems.front().second;
    const int base = settings ? top : 0;
    EXPECT_EQ(run.at, (std::vector<int>{base + 12, base + 24}));
    for (const block& b : run.blocks) expect_names(b, names);
    ASSERT_EQ(run.blocks[0].pairs.size(), 6u);
    ASSERT_EQ(run.blocks[1].pairs.size(), 6u);
    for (size_t f = 0; f < 6; ++f) {
      EXPECT_TRUE(run.blocks[0].pairs[f] == p1[f]) << f;
      EXPECT_TRUE(run.blocks[1].pairs[f] == p2[f]) << f;
    }
  }
  // Without --pairs, the blocks have none.
  const outcome plain = read_all(preamble() + block_text(67108863, 24690213));
  ASSERT_EQ(plain.blocks.size(), 1u);
  EXPECT_TRUE(plain.blocks[0].pairs.empty());
}

// A block whose pairs lines are missing, out of order or cut short is not counted; a pairs
// line with no block before it is skipped.
TEST(Reader, PairsLinesCutShortOrOutOfPlace) {
  const std::vector<uint64_t> p = {10, 11, 12, 13, 14};
  const std::string a = block_text(100, 50), pa = pairs_text(p);
  const std::string good = block_text(200, 40) + pairs_text(p);
  struct Case {
    std::string name, text, why;
  } cases[] = {
      {"pairs lines swapped", a + lines(pa, 1, 1) + lines(pa, 0, 1) + lines(pa, 2, 3),
       "a CRC32K1_8slice pairs line where FNV1A_Vandrel's was due"},
      {"pairs lines cut short", a + lines(pa, 0, 3), "and 3 of its 5 pairs lines"},
      {"a pairs line inside the report lines", lines(a, 0, 3) + lines(pa, 0, 1),
       "a pairs line before the block's report lines were all in"},
      {"a malformed pairs line", a + lines(pa, 0, 2) + "CRC32K2_8slice: CollidingPairs = 1x\n",
       "malformed pairs line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& before : {preamble({}, true), std::string()}) {
      const outcome run = read_all(before + c.text + good);
      EXPECT_EQ(run.cut_short, 1u);
      std::string all;
      for (const auto& problem : run.problems) all += problem.second + "\n";
      EXPECT_NE(all.find(c.why), std::string::npos) << all;
      ASSERT_EQ(run.blocks.size(), 1u) << all;
      EXPECT_EQ(run.blocks[0].lines[0].derivatives, 200u);
      EXPECT_EQ(run.blocks[0].pairs.size(), 5u);
    }
  }
  // Pairs lines where none are due: after a block of a run without --pairs.
  const outcome run = read_all(preamble() + a + pa + block_text(200, 40));
  ASSERT_EQ(run.blocks.size(), 2u);
  EXPECT_EQ(run.skipped, 5u);
  ASSERT_FALSE(run.problems.empty());
  EXPECT_NE(run.problems[0].second.find("FNV1A_Vandrel pairs line outside a block"),
            std::string::npos);
  EXPECT_TRUE(run.blocks[0].pairs.empty());
}

}  // namespace
}  // namespace hoppath
