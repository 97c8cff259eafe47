// hoppath-analyze on hoppath's own output: the reader and the program's writer agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/analyze_exec.h"
#include "tests/process.h"

namespace hoppath {
namespace {

analyzed analyze_run(const std::vector<std::string>& args) {
  const testing::Result run = testing::run(HOPPATH_BINARY, args);
  const std::string path = ::testing::TempDir() + "analyze_run_" + std::to_string(getpid());
  std::ofstream(path) << run.out;
  return analyze(path);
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
  EXPECT_NE(a.out.find(" 25,136,915   24,687,971.6   2,554.1  +175.77  worse than random\n"),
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

}  // namespace
}  // namespace hoppath
