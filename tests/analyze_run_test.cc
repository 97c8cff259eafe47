// hoppath-analyze on hoppath's own output: the reader and the program's writer agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/analyze_exec.h"
#include "tests/process.h"

namespace hoppath {
namespace {

// hoppath's output read by hoppath-analyze with `flags`.
analyzed analyze_run(const std::vector<std::string>& args, const std::string& flags = "--wide") {
  const testing::Result run = testing::run(HOPPATH_BINARY, args);
  const std::string path = ::testing::TempDir() + "analyze_run_" + std::to_string(getpid());
  std::ofstream(path) << run.out;
  return analyze(flags + " " + path);
}

TEST(AnalyzeRun, BeforeTheFirstReport) {
  const analyzed a = analyze_run({"a8", "1"});
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.err.find(": no report yet: hoppath reports first after 1,048,576 tours"),
            std::string::npos)
      << a.err;
  EXPECT_EQ(a.out, "blocks: 0 complete, 0 cut short; lines skipped: 0\n");
}

// The first report of a8 16384, as the literal engine gives it (README, "Reading a run"):
// every line read, FNV1A_Vandrel's free slots far above the ideal.
TEST(AnalyzeRun, TheFirstReport) {
  const analyzed a = analyze_run({"a8", "16384"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  EXPECT_NE(a.out.find("KT_derivatives = 67,108,863 (1.000 keys a slot), block at line 85\n"),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\nFNV1A_Vandrel     12           1 "), std::string::npos) << a.out;
  EXPECT_NE(a.out.find(" 25,136,915   24,687,971.6   2,554.1  +175.77  free   worse than random\n"),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\nblocks: 1 complete, 0 cut short; lines skipped: 0\n"), std::string::npos);
}

// Two functions added from the catalogue: their settings lines make the block's size known, so
// the block of seven is read whole, with the added lines after the five in the order given.
TEST(AnalyzeRun, AddedFunctions) {
  const analyzed a = analyze_run({"--hash", "xxh32", "--hash", "crc32_zlib", "a8", "16384"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  // 84 lines, and a settings and an allocation line for each added function.
  EXPECT_NE(a.out.find("KT_derivatives = 67,108,863 (1.000 keys a slot), block at line 89\n"),
            std::string::npos)
      << a.out;
  const size_t five = a.out.find("\nCRC32C2_8slice ");
  const size_t first = a.out.find("\nxxh32 ");
  const size_t second = a.out.find("\ncrc32_zlib ");
  EXPECT_LT(five, first);
  EXPECT_LT(first, second);
  EXPECT_NE(second, std::string::npos) << a.out;
  EXPECT_NE(a.out.find("\nblocks: 1 complete, 0 cut short; lines skipped: 0\n"), std::string::npos);
}

// With --pairs, the first report of a8 32768 and the second: the settings line announces the
// pairs lines, so each block is read with them, and the verdicts rest on them. The z values are
// those of a count made independently over the literal engine's tables (README, "Colliding
// pairs"): FNV1A_Vandrel's +211.16, then +279.85; CRC32K2_8slice more even than random.
TEST(AnalyzeRun, PairsLines) {
  const analyzed a = analyze_run({"--pairs", "a8", "32768"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  EXPECT_NE(a.out.find("KT_derivatives = 67,108,863 (1.000 keys a slot), block at line 86\n"),
            std::string::npos)
      << a.out;
  EXPECT_NE(
      a.out.find(" 34,777,615 33,554,430.5 5,792.6 +211.16  <1e-300  pairs  worse than random\n"),
      std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find(" -3.32 0.000899  pairs  too even: structured, not random\n"),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("+279.85"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("function        worse  consistent too even last z pairs last z free\n"
                       "FNV1A_Vandrel       2           0        0      +279.85 "),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\nblocks: 2 complete, 0 cut short; lines skipped: 0\n"), std::string::npos);
  // By default: the z of the pairs, which decide, in 80 columns.
  const analyzed narrow = analyze_run({"--pairs", "a8", "32768"}, "");
  EXPECT_NE(narrow.out.find("\nCRC32K2_8slice  10    0.999   -3.32  pairs  too even: structured, "
                            "not random\n"),
            std::string::npos)
      << narrow.out;
  for (size_t at = 0, end; (end = narrow.out.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 80u) << narrow.out.substr(at, end - at);
  }
}

// A function that sends every text to one slot: at the first report its pile-up of 67,108,863
// shows as 108,863, which the analyzer reads as the bound the block proves.
TEST(AnalyzeRun, OneSlotFunctionsTruncatedMaximum) {
  const analyzed a =
      analyze_run({"--hash-lib", std::string(HOPPATH_USER_HASH) + ":one_slot", "a8", "16384"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  EXPECT_NE(a.out.find("\none_slot       >=67108863           1            0          0 "),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\none_slot: MAXcollisionsAtSomeSlots shows only the last six digits "
                       "(108,863): 67,108,863 keys in the 1 slot in use put at least 67,108,863 "
                       "in one, the max above\n"),
            std::string::npos)
      << a.out;
  EXPECT_EQ(a.out.find(" 108863 "), std::string::npos) << a.out;
}

}  // namespace
}  // namespace hoppath
