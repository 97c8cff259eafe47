// The program as a user runs it: arguments, statuses and whole outputs.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/process.h"

namespace hoppath {
namespace {

using testing::Options;
using testing::Result;

const char kBannerStart[] = "Hoppath_z8ozir_Vandrel, subrevision D (Selmar+), ";
const char kUsage[] =
    "Hoppath.exe, revision 8raza, Vandrel, subrevision D (Selmar+).\n"
    "Example: D:\\>Hoppath a8 100000000\n"
    "Note: In above example it lists first 100 million Hoppaths starting from A8.\n";
const char kBadSquare[] = "Hoppath: Incorrect board position!\n";
// The line a refused square adds on stderr.
std::string not_a_square(const std::string& arg) {
  return "hoppath: SQUARE \"" + arg +
         "\" is not a square: a file letter a to h, then a rank digit 1 to 8 (a1 to h8)\n";
}
const char kAllocating[] = "Allocating HASH memory 256MB ... ";
const char kDenied[] = "\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n";

// Everything after the banner line up to the allocation lines; `added` is the lines of the
// functions added, if any.
std::string settings(const std::string& tours, const std::string& added = "") {
  return "Purpose: to compare FNV1A_Vandrel and CRC32 by giving the highest number of collisions "
         "i.e. the deepest nest/layer, the-lesser-the-better.\n"
         "Note: In this subrevision a KT is transformed to lowercase at each position ONCE i.e. "
         "all the 64 combinations.\n"
         "      thus excluding the original KT we can hash 1+ trillion 1Kb UNIQUE chunks by "
         "having only 16 billion KTs.\n"
         "Polynomials used:\n"
         "CRC32C1_8slice: 0x82F63B78 \n"
         "CRC32C2_8slice: 0x8F6E37A0 \n"
         "CRC32K1_8slice: 0xBA0DC66B \n"
         "CRC32K2_8slice: 0x90022004 \n" +
         added + "KT to be hashed = " + tours +
         "\n"
         "HashSizeInBits = 26\n"
         "ReportAtEvery = 67,108,863\n";
}

std::string first_tour_block(const char* tour) {
  std::string s =
      std::string("The first KT:\n") + tour + "\ngives following 64 UNIQUE derivatives:\n";
  for (int i = 0; i < 64; ++i) s += fixtures::derivative(tour, i) + "\n";
  return s;
}

// Checks the banner line and strips it.
std::string after_banner(const std::string& out) {
  EXPECT_EQ(out.compare(0, sizeof kBannerStart - 1, kBannerStart), 0) << out.substr(0, 80);
  const size_t nl = out.find('\n');
  EXPECT_NE(nl, std::string::npos);
  EXPECT_GT(nl, sizeof kBannerStart - 1) << "the banner names its authors";
  return nl == std::string::npos ? "" : out.substr(nl + 1);
}

std::string allocations(int ok) {
  std::string s;
  for (int i = 0; i < ok; ++i) s += std::string(kAllocating) + "OK\n";
  return s;
}

class Cli : public ::testing::TestWithParam<const char*> {
 protected:
  Result run(std::vector<std::string> args, const Options& o = {}) {
    return testing::run(GetParam(), args, o);
  }
};

TEST_P(Cli, UsageUnlessExactlyTwoArguments) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"a8"}, {"a8", "1", "x"}, {"", "", ""}}) {
    const Result r = run(args);
    EXPECT_EQ(r.out, kUsage) << args.size() << " arguments";
    EXPECT_EQ(r.status, 0);
  }
}

// --help, -h and --version alone: the usage text on stdout as before, a short help on stderr.
TEST_P(Cli, HelpWordsAddAShortHelpOnStderr) {
  for (const char* word : {"--help", "-h", "--version"}) {
    const Result r = run({word});
    EXPECT_EQ(r.out, kUsage) << word;
    EXPECT_EQ(r.status, 0);
    for (const char* part :
         {"hoppath 1.0.0\n",
          "\nusage: hoppath [--checkpoint FILE [--every SECONDS]] [--hash NAME]...\n"
          "       [--hash-lib FILE:SYMBOL]... [--memory SIZE] [--pairs]\n"
          "       [--progress SECONDS] SQUARE COUNT\n",
          "  --memory SIZE ", "the run stops after COUNT x 64 tours", "--hash-lib FILE:SYMBOL",
          "  --progress SECONDS ",
          "The first report comes\nafter 1,048,576 tours (a COUNT of at least 16384)",
          "Exit statuses: 0 ", " 13 not a square", " 74 standard output cannot be written"}) {
      EXPECT_NE(r.err.find(part), std::string::npos) << word << ": " << part << "\n" << r.err;
    }
    // Read on an 80-column terminal.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  // Any other single argument, or none: the usage text alone.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a8"}, {"--helpme"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
}

// A count that is not a plain decimal number runs as before, byte for byte, and a note on
// stderr says how it was read; the plain count with the same value says nothing.
TEST_P(Cli, CountNotesOnStderrOnly) {
  const std::pair<const char*, const char*> cases[] = {{"12abc", "12"}, {" 7", "7"}, {"+5", "5"}};
  for (const auto& [odd, plain] : cases) {
    const Result a = run({"a8", odd});
    const Result b = run({"a8", plain});
    EXPECT_EQ(a.out, b.out) << odd;
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(b.err, "") << plain;
    EXPECT_EQ(a.err.find("hoppath: COUNT \"" + std::string(odd) + "\" is read as "), 0u) << a.err;
    EXPECT_EQ(a.err.find('\n'), a.err.size() - 1) << a.err;
  }
}

TEST_P(Cli, BadSquares) {
  for (const char* square : {"i1", "a9", "a0", "8a", "a", "", "I8", "h9", "1a"}) {
    const Result r = run({square, "1"});
    EXPECT_EQ(r.out, kBadSquare) << '"' << square << '"';
    EXPECT_EQ(r.status, 13) << '"' << square << '"';
  }
}

TEST_P(Cli, FirstSixtyFourToursFromA8) {
  const Result r = run({"a8", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.out),
            settings("64") + allocations(5) + first_tour_block(fixtures::kFirstTourA8));
}

TEST_P(Cli, SquareIsCaseFoldedAndTrailingTextIgnored) {
  for (const char* square : {"H1", "h1", "h1xyz"}) {
    const Result r = run({square, "1"});
    EXPECT_EQ(r.status, 1) << square;
    EXPECT_EQ(after_banner(r.out),
              settings("64") + allocations(5) + first_tour_block(fixtures::kFirstTourH1))
        << square;
  }
}

// Counts that end soon: the target in the settings line, then status 1 after the last tour.
TEST_P(Cli, CountsReadLikeStrtoll) {
  struct Case {
    const char* count;
    const char* shown;
  } cases[] = {{"12abc", "768"}, {"  +7", "448"}, {"2", "128"}, {"\t3 tours", "192"}};
  for (const Case& c : cases) {
    const Result r = run({"A8", c.count});
    EXPECT_EQ(r.status, 1) << c.count;
    EXPECT_EQ(after_banner(r.out),
              settings(c.shown) + allocations(5) + first_tour_block(fixtures::kFirstTourA8))
        << c.count;
  }
}

// Targets that no short run reaches: only the start of the output is checked, and the run
// must still be going after its first tour.
TEST_P(Cli, CountsWithFarOrNoTarget) {
  struct Case {
    const char* count;
    const char* shown;
  } cases[] = {
      {"100000000", "6,400,000,000"},
      {"0", "0"},
      {"0x10", "0"},
      {"abc", "0"},
      {"", "0"},
      {"-1", "18,446,744,073,709,551,552"},
      {"9223372036854775808", "18,446,744,073,709,551,552"},
      {"123456789012345678901234567890", "18,446,744,073,709,551,552"},
      {"288230376151711744", "0"},  // 2^58: the shift wraps
      {"-9223372036854775808", "0"},
      {"-99999999999999999999", "0"},
  };
  const std::string last_line = fixtures::derivative(fixtures::kFirstTourA8, 63) + "\n";
  for (const Case& c : cases) {
    Options o;
    o.kill_after = last_line;
    const Result r = run({"a8", c.count}, o);
    EXPECT_TRUE(r.killed) << c.count << ": ended by itself with status " << r.status;
    EXPECT_EQ(after_banner(r.out),
              settings(c.shown) + allocations(5) + first_tour_block(fixtures::kFirstTourA8))
        << c.count;
  }
}

TEST_P(Cli, RefusedTableEndsTheRun) {
  struct Case {
    size_t limit_mib;
    int ok;
  } cases[] = {{200, 0}, {900, 3}};
  for (const Case& c : cases) {
    Options o;
    o.address_space_limit = c.limit_mib << 20;
    const Result r = run({"a8", "1"}, o);
    EXPECT_EQ(r.status, 1) << c.limit_mib << " MiB";
    EXPECT_EQ(after_banner(r.out), settings("64") + allocations(c.ok) + kAllocating + kDenied)
        << c.limit_mib << " MiB";
  }
}

// Functions added beside the five: their settings lines in the order given, a table each.
TEST_P(Cli, AddedFunctionsWithFirstSixtyFourToursFromA8) {
  const std::string lib = HOPPATH_USER_HASH;
  const Result r =
      run({"--hash", "xxh32", "--hash-lib", lib + ":fnv1a_32", "--hash=crc32_zlib", "a8", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string added =
      "Added hash: xxh32 = XXH32 of libxxhash, seed 0\n"
      "Added hash: fnv1a_32 = fnv1a_32 of " +
      lib +
      "\n"
      "Added hash: crc32_zlib = crc32 of zlib\n";
  EXPECT_EQ(after_banner(r.out),
            settings("64", added) + allocations(8) + first_tour_block(fixtures::kFirstTourA8));
}

// --pairs adds one settings line, and a line per function only to the report blocks, which a
// run this short never reaches: the rest is as without it. The lines themselves are held to
// the literal engine's tables in engine_tests and first_report_tests.
TEST_P(Cli, PairsAddASettingsLine) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--pairs", "a8", "1"}, {"--hash", "xxh32", "--pairs", "a8", "1"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const bool added = args.size() == 5;
    EXPECT_EQ(after_banner(r.out),
              settings("64", added ? "Added hash: xxh32 = XXH32 of libxxhash, seed 0\n" : "") +
                  "Also reported: CollidingPairs, the pairs of derivatives that share a slot\n" +
                  allocations(added ? 6 : 5) + first_tour_block(fixtures::kFirstTourA8))
        << ::testing::PrintToString(args);
  }
}

// The plain arguments after the options count as the two arguments always did.
TEST_P(Cli, AddedFunctionsLeaveTheArgumentsAsTheyWere) {
  // Exactly two arguments are SQUARE COUNT whatever they look like, and fewer than two or more
  // than two plain arguments bring the usage text; an option named in front of exactly two
  // gets a hint on stderr, and stdout stays as it was.
  const std::string hint =
      "hoppath: two arguments are read as SQUARE COUNT; options go in front of them (hoppath "
      "--hash list a8 1, hoppath --checkpoint FILE a8 1000)\n";
  const struct {
    std::vector<std::string> args;
    const char* out;
    int status;
    std::string err;
  } cases[] = {
      {{"--hash"}, kUsage, 0, ""},
      {{"--hash", "xxh32"}, kBadSquare, 13, hint + not_a_square("--hash")},
      {{"--hash", "list"}, kBadSquare, 13, hint + not_a_square("--hash")},
      {{"--hash-lib", "lib.so:f"}, kBadSquare, 13, hint + not_a_square("--hash-lib")},
      {{"--hash=xxh32", "1"}, kBadSquare, 13, hint + not_a_square("--hash=xxh32")},
      {{"--hash-list", "a8"}, kBadSquare, 13, not_a_square("--hash-list")},
      {{"--pairs", "1"}, kBadSquare, 13, hint + not_a_square("--pairs")},
      {{"--pairs", "a8", "1", "x"}, kUsage, 0, ""},
      {{"--hash", "xxh32", "a8"}, kUsage, 0, ""},
      {{"--hash", "xxh32", "a8", "1", "x"}, kUsage, 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
  const Result r = run({"--hash", "xxh32", "i9", "1"});
  EXPECT_EQ(r.out, kBadSquare);
  EXPECT_EQ(r.status, 13);
}

// The names README.md and the man page list.
TEST_P(Cli, HashList) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--hash", "list", "a8", "1"},
                                             {"--hash=list", "a8", "1"},
                                             {"--hash", "nothing", "--hash", "list"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.out,
              "xxh32\nxxh64_lo32\nxxh3_lo32\nmurmur3_x86_32\ncrc32_zlib\nsiphash24_lo32\n"
              "farmhash_fp32\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// Refused before anything is printed: one line on stderr that names what was refused and
// why, status 2.
TEST_P(Cli, OptionRefusals) {
  const std::string lib = HOPPATH_USER_HASH;
  const std::string text = std::string(HOPPATH_SOURCE_DIR) + "/tests/user_hash.c";
  const std::string bad = HOPPATH_BAD_HASH;
  const std::string zlib = HOPPATH_ZLIB;
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole of stderr, or its start if it ends in "..."
  } cases[] = {
      {{"--hash", "nope", "a8", "1"},
       "hoppath: --hash nope: no such function; --hash list shows them\n"},
      {{"--hash", "a8", "1"}, "hoppath: --hash a8: no such function; --hash list shows them\n"},
      {{"--hash-lib", "/nonexistent/lib.so:f", "a8", "1"},
       "hoppath: cannot add f from /nonexistent/lib.so: No such file or directory\n"},
      {{"--hash-lib", "lib.so:f", "a8", "1"},
       "hoppath: cannot add f from lib.so: No such file or directory\n"},
      {{"--hash-lib", lib + ":nothere", "a8", "1"},
       "hoppath: cannot add nothere from " + lib + ": no such symbol in it\n"},
      {{"--hash-lib", text + ":fnv1a_32", "a8", "1"},
       "hoppath: cannot add fnv1a_32 from " + text + ": cannot be loaded: ..."},
      {{"--hash-lib", lib, "a8", "1"}, "hoppath: --hash-lib " + lib + ": expected FILE:SYMBOL\n"},
      {{"--pairs=yes", "a8", "1"}, "hoppath: --pairs takes no value\n"},
      // A budget is a whole number of bytes, KiB, MiB, GiB or TiB that fits in 64 bits, and
      // at least what the rooms and caches of the run's threads take (the threads are the
      // machine's: the figure is).
      {{"--memory", "0", "a8", "1"}, "hoppath: --memory needs a size, as 512M or 2G, not \"0\"\n"},
      {{"--memory=", "a8", "1"}, "hoppath: --memory needs a size, as 512M or 2G, not \"\"\n"},
      {{"--memory", "1.5G", "a8", "1"},
       "hoppath: --memory needs a size, as 512M or 2G, not \"1.5G\"\n"},
      {{"--memory", "2Gb", "a8", "1"},
       "hoppath: --memory needs a size, as 512M or 2G, not \"2Gb\"\n"},
      {{"--memory", "-1G", "a8", "1"},
       "hoppath: --memory needs a size, as 512M or 2G, not \"-1G\"\n"},
      {{"--memory", "16777216T", "a8", "1"},  // 2^64 bytes
       "hoppath: --memory needs a size, as 512M or 2G, not \"16777216T\"\n"},
      {{"--memory", "2G", "--memory", "3G", "a8", "1"},
       "hoppath: --memory is given twice; a run has one budget\n"},
      {{"--memory", "1M", "a8", "1"}, "hoppath: --memory 1M is below what a run on ..."},

      {{"--hash", "xxh32", "--hash", "xxh32", "a8", "1"},
       "hoppath: xxh32 is measured already: each function can be added once\n"},
      {{"--hash", "xxh32", "--hash-lib", lib + ":FNV1A_Vandrel", "a8", "1"},
       "hoppath: FNV1A_Vandrel is measured already: each function can be added once\n"},
      // Symbols that are no such function (tests/bad_hash.c, bad_hash_cxx.cc), refused before
      // anything is printed rather than ending the run after its settings.
      {{"--hash-lib", bad + ":table", "a8", "1"},
       "hoppath: cannot add table from " + bad + ": it is not a function but a data object\n"},
      {{"--hash-lib", bad + ":other_form", "a8", "1"},
       "hoppath: cannot add other_form from " + bad + ": it crashed when called: SIGSEGV\n"},
      {{"--hash-lib", zlib + ":crc32", "a8", "1"},  // crc32(crc, buf, len): another signature
       "hoppath: cannot add crc32 from " + zlib + ": it crashed when called: SIGSEGV\n"},
      {{"--hash-lib", bad + ":spins", "a8", "1"},
       "hoppath: cannot add spins from " + bad + ": it did not return within 1 s\n"},
      {{"--hash-lib", bad + ":myhash", "a8", "1"},
       "hoppath: cannot add myhash from " + bad +
           ": no such symbol in it; it has the C++ function myhash(void const*, unsigned long): "
           "declare it extern \"C\"\n"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(r.err.compare(0, c.err.size() - 3, c.err, 0, c.err.size() - 3), 0) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// A budget in any of its forms changes nothing a run prints.
TEST_P(Cli, MemorySizes) {
  const Result plain = run({"a8", "1"});
  ASSERT_EQ(plain.status, 1);
  for (const char* size : {"4G", "4096M", "4194304K", "4GiB", "4GB", "4294967296", "1T"}) {
    const Result r = run({"--memory", size, "a8", "1"});
    EXPECT_EQ(r.out, plain.out) << size;
    EXPECT_EQ(r.status, 1) << size;
    EXPECT_EQ(r.err, "") << size;
  }
}

// A mistake in the arguments gets a line on stderr that names it; an argument beginning with
// '-' where no plain argument can be is refused with status 2 and nothing on stdout. Beside
// them, the cases that stay as they were (the usage text, a run).
TEST_P(Cli, MistakesGetAMessage) {
  const std::string usage = kUsage;
  const std::string bad = kBadSquare;
  const std::string list = "; hoppath --help lists them\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // "run A B": stdout as the run with arguments A B prints it
    std::string err;
    int status;
  } cases[] = {
      // Options that are none, in front of SQUARE COUNT or after them.
      {{"--hahs", "xxh32", "a8", "1"},
       "",
       "hoppath: --hahs is not an option; did you mean --hash?\n",
       2},
      {{"--bogus", "a8", "1"}, "", "hoppath: --bogus is not an option" + list, 2},
      {{"a8", "1", "--hash", "xxh32"},
       "",
       "hoppath: --hash is after SQUARE COUNT: options go in front of SQUARE COUNT\n",
       2},
      {{"--hash=xxh32", "a8", "1", "--every=5"},
       "",
       "hoppath: --every=5 is after SQUARE COUNT: options go in front of SQUARE COUNT\n",
       2},
      {{"--hash", "xxh32", "--chekpoint", "f", "a8", "1"},
       "",
       "hoppath: --chekpoint is not an option; did you mean --checkpoint?\n",
       2},
      {{"--hash-lb=x.so:f", "a8", "1"},
       "",
       "hoppath: --hash-lb=x.so:f is not an option; did you mean --hash-lib?\n",
       2},
      {{"a8", "--hash", "xxh32"},
       "",
       "hoppath: --hash is after SQUARE: options go in front of SQUARE COUNT\n",
       2},
      {{"a8", "--bogus", "1"}, "", "hoppath: --bogus is not an option" + list, 2},
      {{"a8", "1", "x", "-v"}, "", "hoppath: -v is not an option" + list, 2},
      {{"--", "a8", "1"}, "", "hoppath: -- is not an option" + list, 2},
      {{"-x", "a8", "1"}, "", "hoppath: -x is not an option" + list, 2},
      {{"--help", "a8", "1"}, "", "hoppath: --help goes alone: hoppath --help\n", 2},
      {{"a8", "1", "-h"}, "", "hoppath: -h goes alone: hoppath -h\n", 2},
      // Squares with more after the file and rank run as they did; squares that are none keep
      // their line and status.
      {{"a8x", "1"},
       "run a8 1",
       "hoppath: SQUARE \"a8x\" is read as A8, the square before \"x\"\n",
       1},
      {{"a88", "1"},
       "run a8 1",
       "hoppath: SQUARE \"a88\" is read as A8, the square before \"8\"\n",
       1},
      {{"h1zzz", "1"},
       "run h1 1",
       "hoppath: SQUARE \"h1zzz\" is read as H1, the square before \"zzz\"\n",
       1},
      {{"z9", "1"}, bad, not_a_square("z9"), 13},
      {{"", "1"}, bad, not_a_square(""), 13},
      {{"--hahs", "a8"}, bad, not_a_square("--hahs"), 13},
      {{"\033[2J", "1"}, bad, not_a_square("?[2J"), 13},  // a terminal control, shown as '?'
      // As they were.
      {{}, usage, "", 0},
      {{"a8"}, usage, "", 0},
      {{"--bogus"}, usage, "", 0},
      {{"a8", "1", "x"}, usage, "", 0},
      {{"a8", "-1", "x"}, usage, "", 0},  // a negative COUNT is a COUNT
      {{"--hash", "xxh32", "a8"}, usage, "", 0},
      {{"A8", "1"}, "run a8 1", "", 1},
  };
  std::map<std::string, std::string> runs;  // the plain runs' stdout, each run once
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    const Result r = run(c.args);
    if (c.out.starts_with("run ")) {
      if (!runs.contains(c.out)) {
        const Result plain = run({c.out.substr(4, 2), c.out.substr(7)});
        EXPECT_EQ(plain.status, 1) << c.out;
        runs[c.out] = plain.out;
      }
      EXPECT_EQ(r.out, runs[c.out]) << what;
    } else {
      EXPECT_EQ(r.out, c.out) << what;
    }
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

// An added function's table is refused as the five are: with room for six tables, the
// seventh (the second added) gets the allocation line and the refusal.
TEST_P(Cli, AddedTableRefused) {
  Options o;
  o.address_space_limit = size_t{6 * 256 + 200} << 20;
  const Result r = run({"--hash", "xxh32", "--hash", "xxh3_lo32", "a8", "1"}, o);
  EXPECT_EQ(r.status, 1);
  const std::string added =
      "Added hash: xxh32 = XXH32 of libxxhash, seed 0\n"
      "Added hash: xxh3_lo32 = the low 32 bits of XXH3_64bits of libxxhash, "
      "seed 0\n";
  EXPECT_EQ(after_banner(r.out), settings("64", added) + allocations(6) + kAllocating + kDenied);
  EXPECT_EQ(r.err,
            "hoppath: table 7 of 7 (xxh3_lo32, 268,435,456 bytes) refused; likely cause: the "
            "address space is limited to 1,736 MiB (ulimit -v)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, Cli, ::testing::Values(HOPPATH_BINARY, HOPPATH_REFERENCE),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("hoppath")
                                                  : std::string("reference");
                         });

}  // namespace
}  // namespace hoppath
