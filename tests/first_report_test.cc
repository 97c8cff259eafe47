// The first report of a run, from both programs: during tour 1,048,576, with 2^26 - 1
// derivatives counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process.h"

namespace hoppath {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    v.push_back(text.substr(at, nl - at));
  }
  return v;
}

TEST(FirstReport, BothProgramsAgreeToTheByte) {
  const testing::Result fast = testing::run(HOPPATH_BINARY, {"a8", "16384"});
  ASSERT_EQ(fast.status, 1);
  const std::vector<std::string> l = lines(fast.out);
  // Settings (12 lines), allocations (5), the first tour (67), then the one report block.
  ASSERT_EQ(l.size(), 12u + 5 + 67 + 5);
  const char* labels[] = {"FNV1A_Vandrel : ", "CRC32K1_8slice: ", "CRC32K2_8slice: ",
                          "CRC32C1_8slice: ", "CRC32C2_8slice: "};
  for (int f = 0; f < 5; ++f) {
    const std::string& line = l[84 + f];
    EXPECT_EQ(line.compare(0, 16, labels[f]), 0) << line;
    EXPECT_EQ(line.compare(16, 37, "KT_derivatives = 00,000,067,108,863; "), 0) << line;
    EXPECT_NE(line.find(" x MAXcollisionsAtSomeSlots = "), std::string::npos) << line;
    // About 63% of the slots are in use once as many derivatives as slots are counted.
    EXPECT_EQ(line.compare(line.size() - 22, 20, "HashUtilization = 06"), 0) << line;
    EXPECT_EQ(line.back(), '%') << line;
  }
  const testing::Result literal = testing::run(HOPPATH_REFERENCE, {"a8", "16384"});
  EXPECT_EQ(literal.status, 1);
  EXPECT_TRUE(literal.out == fast.out) << "the first report differs from the literal engine's";
}

// With two functions added, one from the catalogue and one from a user's library: their lines
// follow the five in the block, and the fast program's bytes are still the literal one's.
TEST(FirstReport, WithTwoAddedFunctions) {
  const std::vector<std::string> args = {
      "--hash", "xxh32", "--hash-lib", std::string(HOPPATH_USER_HASH) + ":fnv1a_32", "a8", "16384"};
  const testing::Result fast = testing::run(HOPPATH_BINARY, args);
  ASSERT_EQ(fast.status, 1);
  const std::vector<std::string> l = lines(fast.out);
  // Settings (12 lines and 2 added), allocations (7), the first tour (67), the report (7).
  ASSERT_EQ(l.size(), 14u + 7 + 67 + 7);
  const char* labels[] = {
      "FNV1A_Vandrel : ", "CRC32K1_8slice: ", "CRC32K2_8slice: ", "CRC32C1_8slice: ",
      "CRC32C2_8slice: ", "xxh32         : ", "fnv1a_32      : "};
  for (int f = 0; f < 7; ++f) {
    const std::string& line = l[88 + f];
    EXPECT_EQ(line.compare(0, 16, labels[f]), 0) << line;
    EXPECT_EQ(line.compare(16, 37, "KT_derivatives = 00,000,067,108,863; "), 0) << line;
    EXPECT_NE(line.find(" x MAXcollisionsAtSomeSlots = "), std::string::npos) << line;
    EXPECT_EQ(line.compare(line.size() - 22, 18, "HashUtilization = "), 0) << line;
  }
  // xxh32 spreads these inputs about as a random function would: about 63% of the slots in use.
  EXPECT_EQ(l[93].compare(l[93].size() - 22, 20, "HashUtilization = 06"), 0) << l[93];
  const testing::Result literal = testing::run(HOPPATH_REFERENCE, args);
  EXPECT_EQ(literal.status, 1);
  EXPECT_TRUE(literal.out == fast.out) << "the first report differs from the literal engine's";
}

// With --pairs and two functions added: the output is the one without --pairs with a settings
// line after ReportAtEvery and a pairs line per function after the block, and the fast
// program's bytes are still the literal one's.
TEST(FirstReport, PairsLinesWithTwoAddedFunctions) {
  std::vector<std::string> args = {
      "--hash", "xxh32", "--hash-lib", std::string(HOPPATH_USER_HASH) + ":fnv1a_32", "a8", "16384"};
  const testing::Result plain = testing::run(HOPPATH_BINARY, args);
  ASSERT_EQ(plain.status, 1);
  args.insert(args.begin() + 4, "--pairs");
  const testing::Result fast = testing::run(HOPPATH_BINARY, args);
  ASSERT_EQ(fast.status, 1);
  std::vector<std::string> l = lines(fast.out);
  ASSERT_EQ(l.size(), 14u + 1 + 7 + 67 + 7 + 7);
  EXPECT_EQ(l[14], "Also reported: CollidingPairs, the pairs of derivatives that share a slot");
  const char* labels[] = {
      "FNV1A_Vandrel : ", "CRC32K1_8slice: ", "CRC32K2_8slice: ", "CRC32C1_8slice: ",
      "CRC32C2_8slice: ", "xxh32         : ", "fnv1a_32      : "};
  for (int f = 0; f < 7; ++f) {
    const std::string& line = l[96 + f];
    EXPECT_EQ(line.compare(0, 16, labels[f]), 0) << line;
    EXPECT_EQ(line.compare(16, 17, "CollidingPairs = "), 0) << line;
  }
  l.erase(l.begin() + 96, l.end());
  l.erase(l.begin() + 14);
  std::string rest;
  for (const std::string& line : l) rest += line + "\n";
  EXPECT_TRUE(rest == plain.out) << "more than the pairs lines differ from the run without them";
  const testing::Result literal = testing::run(HOPPATH_REFERENCE, args);
  EXPECT_EQ(literal.status, 1);
  EXPECT_TRUE(literal.out == fast.out) << "the pairs lines differ from the literal engine's";
}

}  // namespace
}  // namespace hoppath
