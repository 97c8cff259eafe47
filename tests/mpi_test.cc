// hoppath-mpi on 1 to 4 ranks of this machine, held byte for byte to hoppath (the one-process
// fast engine, itself held to the literal one) and, where a search is exhausted, to the
// literal engine. Its exit statuses are hoppath's but for a run that met its target, which
// ends with 0 (as its help and man page say), so the statuses expected are written out. mpirun runs
// as root here only with --allow-run-as-root, and more ranks than processors only with
// --oversubscribe; --bind-to none keeps it from pinning a rank's threads to one core.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "checkpoint/save.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace hoppath {
namespace {

const std::vector<std::string> kMpirun = {"--allow-run-as-root", "--oversubscribe", "--bind-to",
                                          "none"};

// mpirun's arguments for `ranks` ranks of `program` with `threads` threads each (the link's
// among them) and `args`.
std::vector<std::string> app(int ranks, const std::vector<std::string>& program,
                             const std::vector<std::string>& args, int threads = 2) {
  std::vector<std::string> a = {"-np", std::to_string(ranks)};
  a.insert(a.end(), program.begin(), program.end());
  a.insert(a.end(), {"--threads", std::to_string(threads)});
  a.insert(a.end(), args.begin(), args.end());
  return a;
}

// One job: mpirun's options, then one or more apps separated by ":".
testing::Result job(const std::vector<std::vector<std::string>>& apps,
                    const std::vector<std::string>& options = {},
                    const testing::Options& process = {}) {
  std::vector<std::string> a = kMpirun;
  a.insert(a.end(), options.begin(), options.end());
  for (size_t i = 0; i < apps.size(); ++i) {
    if (i > 0) a.push_back(":");
    a.insert(a.end(), apps[i].begin(), apps[i].end());
  }
  return testing::run(HOPPATH_MPIEXEC, a, process);
}

testing::Result mpirun(int ranks, const std::vector<std::string>& args) {
  return job({app(ranks, {HOPPATH_MPI}, args)});
}

// The bytes of `want`, and `status`.
void expect_same(const testing::Result& got, const testing::Result& want, int status,
                 const std::string& what) {
  EXPECT_EQ(got.status, status) << what << "\n" << got.err;
  EXPECT_TRUE(got.out == want.out) << what << ": stdout differs (" << got.out.size() << " bytes, "
                                   << want.out.size() << " expected)\n"
                                   << got.err;
}

// Settings, the first tour, and runs over many units; the usage text and a bad square.
TEST(Mpi, SameBytesAsHoppathOnOneToFourRanks) {
  const struct {
    std::vector<std::string> args;
    int hoppath_status, mpi_status;
  } cases[] = {{{"a8", "1"}, 1, 0},   {{"H1", "1"}, 1, 0},   {{"d4", "1"}, 1, 0},
               {{"a8", "300"}, 1, 0}, {{"i9", "1"}, 13, 13}, {{"a8"}, 0, 0}};
  for (const auto& c : cases) {
    const testing::Result want = testing::run(HOPPATH_BINARY, c.args);
    ASSERT_EQ(want.status, c.hoppath_status) << c.args[0];
    for (int ranks = 1; ranks <= 4; ++ranks) {
      std::string what = std::to_string(ranks) + " ranks:";
      for (const std::string& a : c.args) what += " " + a;
      expect_same(mpirun(ranks, c.args), want, c.mpi_status, what);
    }
  }
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What mpirun adds on stderr when a rank ends with a status other than 0.
const char kAbortNotice[] = "the job has been aborted";

// Every end that is no failure, the target met included, has status 0, so mpirun neither
// reports an abort nor lingers; every failure keeps hoppath's status, with its one line on
// stderr from rank 0 alone. The statuses are those the help and the man page list.
TEST(Mpi, StatusesFitMpirun) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // the program's line, if any
  } cases[] = {
      {{"--threads", "2", "a8", "1"}, 0, ""},  // the target met
      {{"--threads=1", "--hash", "crc32_zlib", "a8", "2"}, 0, ""},
      {{"a8"}, 0, ""},  // the usage text
      {{"--threads", "2", "--hash", "list", "a8", "1"}, 0, ""},
      {{"--threads", "2", "i9", "1"}, 13, ""},
      {{"--threads", "0", "a8", "1"},
       2,
       "hoppath-mpi: --threads needs a count from 1 to 64, not \"0\"\n"},
      {{"--threads", "65", "a8", "1"},
       2,
       "hoppath-mpi: --threads needs a count from 1 to 64, not \"65\"\n"},
      {{"--threads=two", "a8", "1"},
       2,
       "hoppath-mpi: --threads needs a count from 1 to 64, not \"two\"\n"},
      {{"--hash", "crc32_zlib", "--threads"},
       2,
       "hoppath-mpi: --threads needs a count from 1 to 64\n"},
      {{"--checkpoint", "/nonexistent/run.ckpt", "a8", "1"},
       73,
       "hoppath-mpi: cannot write checkpoint /nonexistent/run.ckpt on rank 0: "},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += " " + a;
    // A failed job costs mpirun's wait, and one rank adds nothing to a refusal on two.
    for (int ranks = c.status == 0 ? 1 : 2; ranks <= 2; ++ranks) {
      std::vector<std::string> a = {"-np", std::to_string(ranks), HOPPATH_MPI};
      a.insert(a.end(), c.args.begin(), c.args.end());
      const testing::Result r = job({a});
      EXPECT_EQ(r.status, c.status) << ranks << " ranks:" << what << "\n" << r.err;
      if (c.status == 0) {
        EXPECT_EQ(r.err, "") << ranks << " ranks:" << what;
      } else {
        EXPECT_NE(r.err.find(kAbortNotice), std::string::npos) << what << "\n" << r.err;
      }
      if (!c.err.empty()) {
        EXPECT_EQ(occurrences(r.err, c.err), 1u) << what << "\n" << r.err;
      }
    }
  }
  // Standard output that cannot be written, on rank 0: hoppath's 74.
  const testing::Result full =
      job({app(2, {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full", HOPPATH_MPI}, {"a8", "1"})});
  EXPECT_EQ(full.status, 74) << full.err;
  EXPECT_NE(full.err.find("cannot write standard output"), std::string::npos) << full.err;
}

// --help: the usage text on stdout, as hoppath prints it, and hoppath-mpi's own help on stderr,
// once however many ranks: with --threads and the checkpoint options, and with its statuses
// and why they differ from hoppath's.
TEST(Mpi, HelpOfItsOwn) {
  const testing::Result hoppath = testing::run(HOPPATH_BINARY, {"--help"});
  for (int ranks : {1, 3}) {
    const testing::Result r = job({{"-np", std::to_string(ranks), HOPPATH_MPI, "--help"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, hoppath.out);
    EXPECT_EQ(occurrences(r.err, "hoppath-mpi 1.0.0\n"), 1u) << r.err;
    for (const char* part :
         {"usage: mpirun [-np N] hoppath-mpi [--threads T]\n"
          "       [--checkpoint FILE [--every SECONDS]] [--hash NAME]...\n"
          "       [--hash-lib FILE:SYMBOL]... [--memory SIZE] [--pairs]\n"
          "       [--progress SECONDS] SQUARE COUNT\n",
          "  --threads T ", "  --progress SECONDS ", "  --hash-lib FILE:SYMBOL ",
          "  --memory SIZE           for each rank's buffers beside the tables, as 512M or\n",
          "  --checkpoint FILE       save the run as it goes: each rank its share beside\n",
          "  --every SECONDS         between saves (600 unless given)\n",
          "65 a checkpoint refused;", "73 no checkpoint can be written;",
          "75 another job holds the checkpoint.",
          "The first report comes\nafter 1,048,576 tours (a COUNT of at least 16384)",
          "0 usage text, --hash list, target reached or every tour walked;\n1 a table refused;",
          "Unlike hoppath's 1, a run that meets its target ends with 0"}) {
      EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    }
    // Read on an 80-column terminal.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

// The first report: every rank's share scanned, folded by the reduction, printed by rank 0
// with every derivative before the moment counted and none after.
TEST(Mpi, FirstReportSameBytesOnOneToFourRanks) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", "16384"});
  ASSERT_EQ(want.status, 1);
  ASSERT_NE(want.out.find("FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863"),
            std::string::npos);
  for (int ranks = 1; ranks <= 4; ++ranks) {
    expect_same(mpirun(ranks, {"a8", "16384"}), want, 0,
                std::to_string(ranks) + " ranks: a8 16384");
  }
  // An added function: its slots travel one by one, as FNV1A_Vandrel's do, to their owners.
  const std::vector<std::string> added = {"--hash", "crc32_zlib", "a8", "16384"};
  const testing::Result with_added = testing::run(HOPPATH_BINARY, added);
  ASSERT_NE(with_added.out.find("crc32_zlib    : KT_derivatives = 00,000,067,108,863"),
            std::string::npos);
  expect_same(mpirun(3, added), with_added, 0, "3 ranks: --hash crc32_zlib a8 16384");
  // The pairs lines: each rank's share of the pairs goes into the reduction with the rest.
  const std::vector<std::string> pairs = {"--pairs", "--hash", "crc32_zlib", "a8", "32768"};
  const testing::Result with_pairs = testing::run(HOPPATH_BINARY, pairs);
  ASSERT_NE(with_pairs.out.find("crc32_zlib    : CollidingPairs = "), std::string::npos);
  expect_same(mpirun(3, pairs), with_pairs, 0, "3 ranks: --pairs --hash crc32_zlib a8 32768");
}

// Several report moments, each inside a tour, on several threads a rank: the rooms of other
// ranks' buckets fill and are shipped while the interval goes on, the rest at the report, and
// the split tour's increments by name. Over shared memory and over TCP (the link between
// machines, here over loopback), with added functions and pairs, and with the CRC keys
// gathered into lists where this processor would take bitmaps: the keys other ranks ship are
// added to either.
TEST(Mpi, SameBytesAcrossReportMomentsOnThreadsAndLinks) {
  const std::vector<std::string> tcp = {"--mca", "btl", "self,tcp", "--mca", "btl_tcp_if_include",
                                        "lo"};
  const struct {
    int ranks, threads;
    bool tcp, tiny;  // tiny: the runner's tiny rooms and units of random depths
    bool lists;      // the CRC keys gathered into lists, the keys received added to them
    std::vector<std::string> args;
  } cases[] = {
      {2, 4, false, false, false, {"a8", "65536"}},
      {4, 3, false, false, false, {"a8", "65536"}},
      {3, 3, true, false, false, {"a8", "65536"}},
      {2,
       3,
       true,
       false,
       false,
       {"--pairs", "--hash", "crc32_zlib", "--hash", "xxh32", "a8", "32768"}},
      {3, 3, false, true, false, {"--hash", "crc32_zlib", "a8", "32768"}},
      {2, 4, true, true, false, {"a8", "32768"}},
      {3, 3, false, false, true, {"a8", "65536"}},
      {2, 3, true, true, true, {"a8", "32768"}},
  };
  for (const auto& c : cases) {
    std::string what = std::to_string(c.ranks) + " ranks of " + std::to_string(c.threads) +
                       " threads" + (c.tiny ? ", tiny rooms" : "") +
                       (c.lists ? ", key lists" : "") + (c.tcp ? " over tcp:" : ":");
    for (const std::string& a : c.args) what += " " + a;
    const testing::Result want = testing::run(HOPPATH_BINARY, c.args);
    ASSERT_EQ(want.status, 1) << what;
    ASSERT_GE(occurrences(want.out, "FNV1A_Vandrel : KT_derivatives = "), 2u) << what;
    std::vector<std::string> program = {HOPPATH_MPI};
    if (c.tiny || c.lists) program = {HOPPATH_MPI_RUNNER};
    if (c.tiny) program.push_back("--tiny-rooms");
    if (c.lists) program.push_back("--key-lists");
    expect_same(
        job({app(c.ranks, program, c.args, c.threads)}, c.tcp ? tcp : std::vector<std::string>{}),
        want, 0, what);
  }
}

// Each rank's buffers keep within the budget of --memory, as hoppath's, though a rank cannot
// hash a unit while it walks it: past the budget only the oldest unit a rank walks gets more
// chunks, and the others wait or are walked again. The least budget hoppath takes on 3 threads
// (read from its own refusal of 1K), and walked tours held in 64 chunks (the runner's
// --chunks), far fewer than a unit of the tree may hold, print hoppath's bytes on 2 and 3
// ranks; below the least the refusal is hoppath's.
TEST(Mpi, SameBytesWithinTheMemoryBudget) {
  // hoppath on 3 processors runs on 3 threads, and its refusal of 1K says what they need.
  const testing::Result on3 =
      testing::run("/usr/bin/taskset", {"-c", "2-4", HOPPATH_BINARY, "--memory", "1K", "a8", "1"});
  const std::string prefix = "--memory 1K is below what a run on 3 threads needs: ";
  const size_t at = on3.err.find(prefix);
  ASSERT_NE(at, std::string::npos) << on3.err;
  const size_t from = at + prefix.size();
  const std::string least = on3.err.substr(from, on3.err.find(' ', from) - from);
  const std::vector<std::string> args = {"--memory", least, "a8", "65536"};
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", "65536"});
  ASSERT_EQ(want.status, 1) << want.err;
  for (int ranks : {2, 3}) {
    const std::string what = std::to_string(ranks) + " ranks of 3 threads: ";
    expect_same(job({app(ranks, {HOPPATH_MPI}, args, 3)}), want, 0, what + "--memory " + least);
    expect_same(job({app(ranks, {HOPPATH_MPI_RUNNER, "--chunks", "64"}, {"a8", "65536"}, 3)}), want,
                0, what + "64 chunks");
  }
  const testing::Result below = job({app(2, {HOPPATH_MPI}, {"--memory", "1K", "a8", "1"}, 3)});
  EXPECT_EQ(below.status, 2) << below.err;
  EXPECT_EQ(occurrences(below.err, "hoppath-mpi: " + prefix + least + " at least\n"), 1u)
      << below.err;
}

// The link's thread is one of a rank's --threads: between its polls it takes the report's
// tasks and hash jobs, so that on 2 threads a rank hashes on both; on 1 thread it only links.
// Either way the bytes are hoppath's. Rank 0 of the runner says how many pieces of work its
// link's thread did.
TEST(Mpi, LinkThreadWorksBetweenItsPolls) {
  const std::vector<std::string> args = {"a8", "65536"};
  const testing::Result want = testing::run(HOPPATH_BINARY, args);
  ASSERT_EQ(want.status, 1);
  const struct {
    int ranks, threads;
    bool lends;
  } cases[] = {{2, 2, true}, {3, 2, true}, {2, 1, false}};
  for (const auto& c : cases) {
    const std::string what =
        std::to_string(c.ranks) + " ranks of " + std::to_string(c.threads) + " threads: a8 65536";
    const testing::Result got =
        job({app(c.ranks, {HOPPATH_MPI_RUNNER, "--lent"}, args, c.threads)});
    expect_same(got, want, 0, what);
    const size_t at = got.err.find("lent ");
    ASSERT_NE(at, std::string::npos) << what << "\n" << got.err;
    const unsigned long long lent = std::stoull(got.err.substr(at + 5));
    if (c.lends) {
      EXPECT_GT(lent, 0u) << what;
    } else {
      EXPECT_EQ(lent, 0u) << what;
    }
  }
}

// A rank hashes the intervals after the one it reports next while that report waits: in one
// process one more, across processes two more, so that a rank whose report waits for a slower
// rank (here rank 1, whose threads sleep before each task of a report) hashes on, and never a
// third. Rank 0 of the runner says the most it hashed into at once.
//
// How far ahead a rank gets depends on the processors it is given: beside a machine full of
// other tests the slowed rank may report before the other is two intervals ahead. So ctest runs
// this case alone (mpi_in_flight in tests/mpi.cmake) and skips it where it runs beside others
// (HOPPATH_BESIDE_OTHERS); each case has a few runs to get there, none of which may pass the
// limit or print other bytes.
TEST(Mpi, ARankWhoseReportWaitsHashesTwoIntervalsAhead) {
  if (std::getenv("HOPPATH_BESIDE_OTHERS") != nullptr) {
    GTEST_SKIP() << "timing: ctest runs this case alone as mpi_in_flight";
  }
  const std::vector<std::string> args = {"a8", "131072"};  // 8 intervals
  const testing::Result want = testing::run(HOPPATH_BINARY, args);
  ASSERT_EQ(want.status, 1);
  const std::vector<std::string> runner = {HOPPATH_MPI_RUNNER, "--lent", "--slow-reports", "1"};
  const struct {
    int ranks;
    unsigned long long in_flight;
  } cases[] = {{1, 2}, {2, 3}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.ranks) + " ranks: a8 131072";
    unsigned long long most = 0;
    for (int run = 0; run < 3 && most != c.in_flight; ++run) {
      const testing::Result got = job({app(c.ranks, runner, args, 3)});
      expect_same(got, want, 0, what);
      const size_t at = got.err.find(" in flight ");
      ASSERT_NE(at, std::string::npos) << what << "\n" << got.err;
      most = std::stoull(got.err.substr(at + 11));
      ASSERT_LE(most, c.in_flight) << what;
    }
    EXPECT_EQ(most, c.in_flight) << what;
  }
}

// A record from another rank is checked before any of it is used: one that is malformed ends
// the job with a line that names the rank it came from and what is wrong, and a failed status.
// The runner's rank 1 sends rank 0 one of each KIND before anything else.
TEST(Mpi, MalformedRecordEndsTheJobNamingItsRank) {
  const struct {
    const char* kind;
    const char* why;
  } cases[] = {
      {"unknown-kind", "an unknown kind"},
      {"past-the-end", "a length past the message or short of its kind"},
      {"short-count", "counts of rooms and values no coding of its length holds"},
      {"other-bucket", "offsets for another bucket"},
      {"bits-over", "a coded record with bits over"},
      {"closed-interval", "increments of an interval not open"},
      {"not-rank-0", "a unit from a rank other than 0"},
      {"off-the-board", "a square off the board"},
  };
  for (const auto& c : cases) {
    const testing::Result r =
        job({app(2, {HOPPATH_MPI_RUNNER, "--bad-record", c.kind}, {"a8", "65536"})});
    EXPECT_EQ(r.status, 70) << c.kind << "\n" << r.err;
    const std::string line =
        std::string("hoppath-mpi: a malformed record from rank 1: ") + c.why + "\n";
    EXPECT_EQ(occurrences(r.err, line), 1u) << c.kind << "\n" << r.err;
  }
}

// Subtrees that are walked to their end, cut into units (38 and 44 squares on the path) or,
// deeper than the units, dealt whole (47): the blank line, the calls and the tours, status 0,
// as the literal engine prints them.
TEST(Mpi, ExhaustedSearchPrintsTheLiteralTotals) {
  const struct {
    const char* tour;
    int squares;
  } subtrees[] = {
      {fixtures::kFirstTourA8, 38}, {fixtures::kFirstTourH1, 44}, {fixtures::kFirstTourA8, 47}};
  for (const auto& s : subtrees) {
    const std::string tour = s.tour;
    const std::string path = tour.substr(0, 2 * s.squares), start = tour.substr(2 * s.squares, 2);
    const testing::Result want =
        testing::run(HOPPATH_ENGINE_RUNNER, {"--path", path, "literal", start, "0"});
    ASSERT_EQ(want.status, 0) << path;
    ASSERT_NE(want.out.find("Total solutions(tours): "), std::string::npos) << path;
    for (int ranks : {1, 3}) {
      expect_same(job({app(ranks, {HOPPATH_MPI_RUNNER, "--path", path}, {start, "0"})}), want, 0,
                  std::to_string(ranks) + " ranks below " + path);
    }
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pid of the rank of the job whose environment holds `tag`, or 0.
pid_t find_rank(const std::string& tag, int rank) {
  const std::string want_rank = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string env = read_file(e.path() / "environ");
    for (char& c : env) c = c == '\0' ? '\n' : c;
    env = "\n" + env;
    if (env.find("\n" + tag + "\n") != std::string::npos &&
        env.find("\n" + want_rank + "\n") != std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return 0;
}

size_t count_lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// A rank killed mid-run: rank 0 says so in one line on stderr, the job ends with 137 (neither
// success, 0, nor a refused table, 1), and stdout holds whole blocks only (here the
// settings and the first tour, exactly as hoppath prints them for the same count, and at most whole
// report blocks after them).
TEST(Mpi, KilledRankEndsTheRunWithOneLineAndWholeBlocks) {
  const std::string tag = "HOPPATH_TEST_RUN=" + std::to_string(getpid());
  // Before any report, hoppath prints the same for every count but the "KT to be hashed" line.
  std::string want = testing::run(HOPPATH_BINARY, {"a8", "1"}).out;
  const std::string from = "KT to be hashed = 64\n", to = "KT to be hashed = 4,194,304\n";
  ASSERT_NE(want.find(from), std::string::npos);
  want.replace(want.find(from), from.size(), to);
  const size_t blocks = count_lines(want);  // settings, allocations, the first tour

  bool killed = false;
  testing::Options o;
  o.kill_when = [&](const std::string& out) {
    if (!killed && count_lines(out) >= blocks) {
      const pid_t victim = find_rank(tag, 1);
      if (victim != 0 && kill(victim, SIGKILL) == 0) killed = true;
    }
    return false;
  };
  const testing::Result r = job({app(3, {HOPPATH_MPI}, {"a8", "65536"})}, {"-x", tag}, o);
  ASSERT_TRUE(killed) << r.err;
  EXPECT_EQ(r.status, 137) << r.err;  // mpirun's for a rank killed by SIGKILL: 128 + 9
  EXPECT_NE(r.err.find("hoppath-mpi: the run stopped before its end: a rank died or could not "
                       "start, or the job was ended\n"),
            std::string::npos)
      << r.err;
  ASSERT_EQ(r.out.compare(0, want.size(), want), 0) << r.out.substr(0, 2000);
  const std::string rest = r.out.substr(want.size());
  EXPECT_EQ(count_lines(rest) % 5, 0u) << rest;
  EXPECT_TRUE(rest.empty() || rest.back() == '\n') << rest;
}

// A rank that cannot start (here one that ends before MPI starts): the same line from rank 0,
// a status that is neither 0 nor 1, and no block at all, since none can be complete.
TEST(Mpi, RankThatCannotStartEndsTheRunWithOneLine) {
  const testing::Result r =
      job({app(1, {HOPPATH_MPI}, {"a8", "65536"}), {"-np", "1", "sh", "-c", "exit 3"}});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, 1);
  EXPECT_NE(r.err.find("hoppath-mpi: the run stopped before its end: a rank died or could not "
                       "start, or the job was ended\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

// Every rank on this machine: Open MPI's own messaging over shared memory, chosen without
// first opening the layer over the cluster fabrics (its log names each layer it opens); a layer
// named to mpirun is used instead, here one that does not exist, so that MPI cannot start.
TEST(Mpi, OneMachineMessagingUnlessTheUserNamesOne) {
  const std::vector<std::string> args = {"a8", "64"};
  const testing::Result want = testing::run(HOPPATH_BINARY, args);
  const testing::Result chosen =
      job({app(2, {HOPPATH_MPI}, args)}, {"--mca", "pml_base_verbose", "10"});
  expect_same(chosen, want, 0, "2 ranks, a8 64");
  EXPECT_NE(chosen.err.find("select: component ob1 selected"), std::string::npos) << chosen.err;
  EXPECT_EQ(chosen.err.find("found loaded component cm"), std::string::npos) << chosen.err;
  // Under load mpirun now and then loses a rank's help text ("Data unpack would read past end
  // of buffer in file .../show_help.c"), and that run names no layer: it is made again.
  testing::Result named;
  for (int tries = 0; tries < 3; ++tries) {
    named = job({app(2, {HOPPATH_MPI}, args)}, {"--mca", "pml", "nosuch"});
    if (named.err.find("show_help.c") == std::string::npos) break;
  }
  EXPECT_NE(named.status, 0);
  EXPECT_EQ(named.out, "");
  EXPECT_NE(named.err.find("Component: nosuch"), std::string::npos) << named.err;
}

// --progress under mpirun: rank 0 writes the plain lines, one in each slot of SECONDS (two ranks
// writing would put two in a slot), and stdout is hoppath's. The runner's clock makes 4,096
// tours a second of the tours the run has finished in order, so each line's figures follow
// from its tours.
TEST(Mpi, ProgressLinesFromRankZero) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", "32768"});
  const testing::Result got =
      job({app(2, {HOPPATH_MPI_RUNNER, "--tours-clock"}, {"--progress", "30", "a8", "32768"})});
  expect_same(got, want, 0, "--progress 30");
  ASSERT_EQ(got.err.find_first_of("\r\033"), std::string::npos) << got.err;
  size_t lines = 0;
  uint64_t slot = 0;
  for (size_t at = 0; at < got.err.size(); ++lines) {
    const size_t end = got.err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << got.err;
    const std::string line = got.err.substr(at, end - at);
    at = end + 1;
    // "hoppath-mpi: at 0:30, 123,456 of 2,097,152 tours (5.9%), 4,096 tours/s, ..."
    unsigned minutes = 0, seconds = 0;
    char tours[32] = "";
    ASSERT_EQ(std::sscanf(line.c_str(), "hoppath-mpi: at %u:%u, %31[0-9,] of 2,097,152 tours (",
                          &minutes, &seconds, tours),
              3)
        << line;
    uint64_t n = 0;
    for (const char* c = tours; *c != '\0'; ++c) {
      if (*c != ',') n = n * 10 + static_cast<uint64_t>(*c - '0');
    }
    EXPECT_EQ(minutes * 60 + seconds, n / 4096) << line;
    EXPECT_NE(line.find("), 4,096 tours/s, end in "), std::string::npos) << line;
    EXPECT_GT((minutes * 60 + seconds) / 30, slot) << line;
    slot = (minutes * 60 + seconds) / 30;
  }
  // 512 s of the clock: up to 17 lines.
  EXPECT_GE(lines, 2u) << got.err;
  EXPECT_LE(lines, 17u) << got.err;
}

// mpirun gives rank 0 a pipe for stderr whatever its own is. Where mpirun's stderr is a
// terminal, rank 0 shows hoppath's live line there; stdout stays
// hoppath's. (Elsewhere it shows nothing unless asked: ProgressLinesFromRankZero.)
TEST(Mpi, LiveLineWhereMpirunIsOnATerminal) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", "32768"});
  std::vector<std::string> args = kMpirun;
  const std::vector<std::string> rest =
      app(2, {HOPPATH_MPI_RUNNER, "--tours-clock"}, {"a8", "32768"});
  args.insert(args.end(), rest.begin(), rest.end());
  const testing::PtyRun tty = testing::run_on_pty(HOPPATH_MPIEXEC, args, 200);
  EXPECT_EQ(tty.status, 0) << tty.err;
  EXPECT_TRUE(tty.out == want.out) << tty.err;
  const std::vector<std::string> lines = testing::shown_lines(tty.err);
  ASSERT_FALSE(lines.empty()) << tty.err;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("hoppath-mpi: ", 0), 0u) << line;
    EXPECT_LT(line.size(), 200u) << line;
    EXPECT_NE(line.find(" of 2,097,152 tours"), std::string::npos) << line;
  }
}

// Tables refused: the allocation lines and the refusal printed once, as hoppath prints them
// when the same table is refused, whichever rank was refused. Under a limit on the address
// space a rank needs somewhat more than hoppath (MPI's own mappings), so the table refused is
// read from the output and hoppath is run with a limit that refuses that one.
TEST(Mpi, RefusedTablePrintedOnceAsHoppathPrintsIt) {
  constexpr size_t kMiB = size_t{1} << 20;
  auto limit_refusing_table = [](int n) { return (128 + 256 * static_cast<size_t>(n - 1)) * kMiB; };
  auto oks = [](const std::string& out) {
    size_t n = 0;
    for (size_t at = 0; (at = out.find("... OK\n", at)) != std::string::npos; ++at) ++n;
    return static_cast<int>(n);
  };
  // A shell that limits its address space and becomes the rank.
  const std::vector<std::string> limited = {
      "sh", "-c",
      "ulimit -v " + std::to_string(limit_refusing_table(4) / 1024) + "; exec \"$0\" \"$@\"",
      HOPPATH_MPI};
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> apps;
  } cases[] = {
      {"every rank limited", {app(2, limited, {"a8", "1"})}},
      // Rank 0 could have every table; the run still refuses the one rank 1 was refused.
      {"rank 1 limited", {app(1, {HOPPATH_MPI}, {"a8", "1"}), app(1, limited, {"a8", "1"})}},
  };
  for (const auto& c : cases) {
    const testing::Result got = job(c.apps);
    const int ok = oks(got.out);
    ASSERT_GE(ok, 1) << c.what << "\n" << got.out;
    ASSERT_LT(ok, 5) << c.what << "\n" << got.out;
    testing::Options o;
    o.address_space_limit = limit_refusing_table(ok + 1);
    const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", "1"}, o);
    ASSERT_EQ(oks(want.out), ok) << c.what;
    ASSERT_EQ(want.status, 1) << c.what;
    expect_same(got, want, 1, c.what);
  }
}

// Checkpoints across ranks. a8 49153 holds three report moments (after 1, 2 and 3 times
// 1,048,576 tours) and ends 64 tours past the third, which saves nothing; with --every 0 every
// other moment saves. Each job maps the tables on every rank and writes a share of about
// 335 MB / ranks at each save.
namespace fs = std::filesystem;

constexpr char kThreeMoments[] = "49153";

// A folder of its own for one test's checkpoint files.
std::string fresh_folder(const std::string& name) {
  const std::string dir =
      ::testing::TempDir() + "hoppath_mpi_" + std::to_string(getpid()) + "_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> saving(const std::string& file, const std::string& count,
                                const std::string& square = "a8") {
  return {"--checkpoint", file, "--every", "0", square, count};
}

// What is in a folder: each file's name, size and last change, to tell that none was touched.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename()] = {e.file_size(), e.last_write_time()};
  }
  return files;
}

// The names in a folder but the lock files, which a killed job leaves behind.
std::vector<std::string> saved_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (!name.ends_with(".lock")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A job killed on every rank once its Nth save is committed, as mpirun ends it (137).
testing::Result killed_after_save(int ranks, int n, const std::vector<std::string>& args) {
  testing::Options o;
  const std::string kill = std::string(kKillAfterSaveVariable) + "=" + std::to_string(n);
  o.env = {kill};
  return job({app(ranks, {HOPPATH_MPI}, args)}, {"-x", kKillAfterSaveVariable}, o);
}

// Saved on 1, 2 and 3 ranks, the whole job killed just after its first save: the manifest
// and a share per rank of save 1 are there, and the same command goes on from them with
// hoppath's bytes, status 0, and removes every file it saved. Killed after its second save
// too: the tour that holds the first moment has increments past it, which that save applied
// and the other ranks were shipped as well; applied twice, the tables of save 2 hold more
// than its derivatives, and the resume refuses them.
TEST(MpiCheckpoint, SavedOnOneToThreeRanksResumesWithHoppathsBytes) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", kThreeMoments});
  ASSERT_EQ(want.status, 1);
  const struct { int ranks, saves; } cases[] = {{1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}};
  for (const auto [ranks, saves] : cases) {
    const std::string what = std::to_string(ranks) + " ranks, " + std::to_string(saves) + " saves";
    const std::string dir = fresh_folder("ranks" + std::to_string(ranks));
    const std::string file = dir + "/run.ckpt";
    const testing::Result first = killed_after_save(ranks, saves, saving(file, kThreeMoments));
    EXPECT_EQ(first.status, 137) << what << "\n" << first.err;
    std::vector<std::string> expected = {"run.ckpt"};
    for (int r = 0; r < ranks; ++r) {
      expected.push_back("run.ckpt.save-" + std::to_string(saves) + ".rank-" + std::to_string(r));
    }
    EXPECT_EQ(saved_names(dir), expected) << what;
    expect_same(job({app(ranks, {HOPPATH_MPI}, saving(file, kThreeMoments))}), want, 0, what);
    EXPECT_TRUE(fs::is_empty(dir)) << what;
    // Without a checkpoint to resume from, the same bytes too, and nothing left.
    expect_same(job({app(ranks, {HOPPATH_MPI}, saving(file, kThreeMoments))}), want, 0, what);
    EXPECT_TRUE(fs::is_empty(dir)) << what;
    fs::remove_all(dir);
  }
}

// One rank killed with SIGKILL between reports, once the first save is in place: the job ends
// with mpirun's 137, and the same command goes on from the last save with hoppath's bytes.
TEST(MpiCheckpoint, OneRankKilledBetweenReportsThenTheSameCommand) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", kThreeMoments});
  const std::string dir = fresh_folder("one_rank");
  const std::string file = dir + "/run.ckpt";
  const std::string tag = "HOPPATH_TEST_RUN=" + std::to_string(getpid());
  bool killed = false;
  testing::Options o;
  o.stdout_path = dir + "/first.out";  // a file, looked at a few times a second
  o.kill_when = [&](const std::string&) {
    if (!killed && fs::exists(file)) {
      const pid_t victim = find_rank(tag, 1);
      if (victim != 0 && kill(victim, SIGKILL) == 0) killed = true;
    }
    return false;
  };
  const testing::Result first =
      job({app(3, {HOPPATH_MPI}, saving(file, kThreeMoments))}, {"-x", tag}, o);
  ASSERT_TRUE(killed) << first.err;
  EXPECT_EQ(first.status, 137) << first.err;
  fs::remove(dir + "/first.out");
  ASSERT_TRUE(fs::exists(file));
  expect_same(job({app(3, {HOPPATH_MPI}, saving(file, kThreeMoments))}), want, 0, "resumed");
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// The whole job killed during a save: every rank dies part way through writing its share of
// save 2, as a power cut would leave them. The manifest still names save 1, untouched, and the
// same command goes on from it with hoppath's bytes, the half-written files gone at the end.
TEST(MpiCheckpoint, WholeJobKilledDuringASaveThenTheSameCommand) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", kThreeMoments});
  const std::string dir = fresh_folder("during");
  const std::string file = dir + "/run.ckpt";
  const std::vector<std::string> args = saving(file, kThreeMoments);
  ASSERT_EQ(killed_after_save(2, 1, args).status, 137);
  const auto saved = snapshot(dir);
  const uintmax_t share = fs::file_size(file + ".save-1.rank-1");
  // The resumed job's first save is save 2: each rank is killed half way through its share.
  testing::Options o;
  const std::string at = std::string(kSaveKillAtVariable) + "=" + std::to_string(share / 2);
  o.env = {at};
  const testing::Result during = job({app(2, {HOPPATH_MPI}, args)}, {"-x", kSaveKillAtVariable}, o);
  EXPECT_EQ(during.status, 137) << during.err;
  bool partial = false;
  for (const auto& [name, size_and_time] : snapshot(dir)) {
    if (name.find(".save-2.rank-") != std::string::npos) partial = true;
    if (saved.count(name) != 0 && !name.ends_with(".lock")) {
      EXPECT_EQ(size_and_time, saved.at(name)) << name;
    }
  }
  EXPECT_TRUE(partial) << "no save 2 was under way";
  expect_same(job({app(2, {HOPPATH_MPI}, args)}), want, 0, "resumed");
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// mpirun's apps for `ranks` ranks of hoppath-mpi with `args`, rank `odd` started with `env` in
// its environment as well (a test hook, or a library preloaded).
std::vector<std::vector<std::string>> one_rank_with(int ranks, int odd, const std::string& env,
                                                    const std::vector<std::string>& args) {
  std::vector<std::vector<std::string>> apps;
  for (int r = 0; r < ranks; ++r) {
    apps.push_back(r == odd ? app(1, {"env", env, HOPPATH_MPI}, args)
                            : app(1, {HOPPATH_MPI}, args));
  }
  return apps;
}

// A report block's first line, once per report.
constexpr char kBlock[] = "FNV1A_Vandrel : KT_derivatives = ";

// One rank killed while save 2 goes on in the background: its share is in place, and the job
// has gone on hashing to the third report moment, which rank 0 has printed, when the rank dies
// before any rank's manifest step. The manifest still names save 1 and its shares: the same
// command resumes from it (its first save is then save 2, not save 1 as for a run from the
// beginning) and prints hoppath's bytes, and from there goes on to the end.
TEST(MpiCheckpoint, OneRankKilledWhileASaveIsInTheBackgroundResumesFromTheSaveBefore) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", kThreeMoments});
  ASSERT_EQ(want.status, 1);
  ASSERT_EQ(occurrences(want.out, kBlock), 3u);
  const std::string hook = "HOPPATH_TEST_KILL_IN_BACKGROUND=2";  // mpi/saves.h
  for (const int victim : {0, 1}) {
    const std::string what = "rank " + std::to_string(victim) + " killed";
    const std::string dir = fresh_folder("background" + std::to_string(victim));
    const std::string file = dir + "/run.ckpt";
    const std::vector<std::string> args = saving(file, kThreeMoments);
    const testing::Result first = job(one_rank_with(2, victim, hook, args));
    EXPECT_EQ(first.status, 137) << what << "\n" << first.err;
    EXPECT_EQ(first.out, want.out) << what;  // the third report printed during save 2
    const std::vector<std::string> names = saved_names(dir);
    for (const std::string& name :
         std::vector<std::string>{"run.ckpt", "run.ckpt.save-1.rank-0", "run.ckpt.save-1.rank-1",
                                  "run.ckpt.save-2.rank-" + std::to_string(victim)}) {
      EXPECT_TRUE(std::count(names.begin(), names.end(), name) == 1) << what << ": " << name;
    }
    const testing::Result resumed = killed_after_save(2, 1, args);
    EXPECT_EQ(resumed.status, 137) << what << "\n" << resumed.err;
    EXPECT_GE(occurrences(resumed.out, kBlock), 2u) << what;
    EXPECT_EQ(want.out.compare(0, resumed.out.size(), resumed.out), 0) << what;
    EXPECT_EQ(saved_names(dir), (std::vector<std::string>{"run.ckpt", "run.ckpt.save-2.rank-0",
                                                          "run.ckpt.save-2.rank-1"}))
        << what;
    expect_same(job({app(2, {HOPPATH_MPI}, args)}), want, 0, what);
    EXPECT_TRUE(fs::is_empty(dir)) << what;
    fs::remove_all(dir);
  }
}

// A share that cannot be put in place for good (rank 1's folder cannot be flushed): each save
// fails as hoppath-mpi(1) says, rank 1 naming its share and rank 0 the checkpoint, no manifest
// is ever put in place, and the run goes on to hoppath's bytes and status 0 with its shares
// removed.
TEST(MpiCheckpoint, AShareNotOnTheDiskFailsEachSaveAndTheRunGoesOn) {
  const testing::Result want = testing::run(HOPPATH_BINARY, {"a8", kThreeMoments});
  const std::string dir = fresh_folder("unflushed");
  const std::string file = dir + "/run.ckpt";
  const std::string preload = std::string("LD_PRELOAD=") + HOPPATH_FAIL_FOLDER_FSYNC;
  const testing::Result r = job(one_rank_with(2, 1, preload, saving(file, kThreeMoments)));
  expect_same(r, want, 0, "rank 1 unflushed");
  for (int save = 1; save <= 3; ++save) {
    const std::string share = file + ".save-" + std::to_string(save) + ".rank-1";
    EXPECT_EQ(occurrences(r.err, "hoppath-mpi: rank 1: cannot save its share " + share +
                                     ": cannot flush its folder " + dir +
                                     " to the disk: Input/output error\n"),
              1u)
        << r.err;
  }
  EXPECT_EQ(occurrences(r.err, "hoppath-mpi: cannot save checkpoint " + file +
                                   ": the share of rank 1 is not on the disk; the run goes on\n"),
            3u)
      << r.err;
  EXPECT_TRUE(fs::is_empty(dir)) << r.err;
  fs::remove_all(dir);
}

// Another job's lock on any rank's name ends the job before it prints anything, with 75 and
// rank 0's line naming the rank; the lock is held here as a live job holds it (flock).
TEST(MpiCheckpoint, ALockHeldOnOneRankEndsTheJobWith75) {
  const std::string dir = fresh_folder("busy");
  const std::string file = dir + "/run.ckpt";
  const int held = open((file + ".rank-1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const testing::Result r = job({app(2, {HOPPATH_MPI}, saving(file, kThreeMoments))});
  EXPECT_EQ(r.status, 75) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      occurrences(r.err, "hoppath-mpi: checkpoint " + file + " is in use by another job (rank 1: "),
      1u)
      << r.err;
  EXPECT_NE(r.err.find("): one job at a time saves to a checkpoint\n"), std::string::npos) << r.err;
  close(held);
  fs::remove_all(dir);
}

// Each kind of set that cannot be resumed, at the program: rank 0's one line, status 65, and
// every file as it was. The checkpoint is save 2 of a job on 2 ranks; the wrong shares come
// from save 1 of it, from another run (from h1), and from another job's save 2 of the same run.
TEST(MpiCheckpoint, SetsThatCannotBeResumedAreRefusedAndLeftAsTheyWere) {
  const std::string dir = fresh_folder("refused");
  const std::string other = fresh_folder("refused_other");
  const std::string file = dir + "/run.ckpt", alien = other + "/run.ckpt";
  const std::vector<std::string> args = saving(file, kThreeMoments);
  ASSERT_EQ(killed_after_save(2, 1, args).status, 137);
  const std::string share1 = file + ".save-1.rank-1", share2 = file + ".save-2.rank-1";
  fs::copy_file(share1, other + "/older");
  ASSERT_EQ(killed_after_save(2, 1, args).status, 137);  // resumed, then save 2
  ASSERT_TRUE(fs::exists(share2));
  ASSERT_FALSE(fs::exists(share1));
  ASSERT_EQ(killed_after_save(2, 1, saving(alien, kThreeMoments, "h1")).status, 137);
  fs::rename(alien + ".save-1.rank-1", other + "/foreign");
  fs::remove_all(alien);
  ASSERT_EQ(killed_after_save(2, 2, saving(alien, kThreeMoments)).status, 137);
  fs::rename(alien + ".save-2.rank-1", other + "/mixed");
  fs::copy_file(share2, other + "/right");

  const std::string refused = "hoppath-mpi: checkpoint " + file + " refused: ";
  const std::string share = "the share of rank 1 of 2, " + share2;
  const std::string put_back = "; put the share rank 1 saved with " + file +
                               " in its place, or remove " + file + " to start the run again\n";
  const struct {
    const char* what;
    int ranks;
    std::string in_place;  // what goes at share2 ("" for nothing)
    std::string line;
  } cases[] = {
      {"another number of ranks", 3, "right",
       refused + "saved by 2 ranks, and this job has 3; run it on 2 (mpirun -np 2), or remove " +
           file + " to start the run again\n"},
      {"a missing share", 2, "",
       refused + share + ", is missing; put it there on the machine rank 1 runs on (copied from " +
           "the one it was saved on), or remove " + file + " to start the run again\n"},
      {"a foreign share", 2, "foreign",
       refused + share + ": saved for the start square H1, not A8" + put_back},
      {"an older share", 2, "older",
       refused + share + ": it is of save 1, older than the manifest's save 2" + put_back},
      {"a mix of two saves", 2, "mixed",
       refused + share + ": it is of another job's save 2 than the manifest (a mix of two saves)" +
           put_back},
  };
  for (const auto& c : cases) {
    fs::remove(share2);
    if (!c.in_place.empty()) fs::copy_file(other + "/" + c.in_place, share2);
    for (const std::string& lock : {file + ".lock", file + ".rank-1.lock", file + ".rank-2.lock"})
      fs::remove(lock);
    const auto before = snapshot(dir);
    const testing::Result r = job({app(c.ranks, {HOPPATH_MPI}, args)});
    EXPECT_EQ(r.status, 65) << c.what << "\n" << r.err;
    EXPECT_EQ(occurrences(r.err, c.line), 1u) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out.find("The first KT"), std::string::npos) << c.what;
    auto after = snapshot(dir);
    for (const char* lock : {"run.ckpt.lock", "run.ckpt.rank-1.lock", "run.ckpt.rank-2.lock"})
      after.erase(lock);
    EXPECT_EQ(after, before) << c.what;
  }
  fs::remove_all(dir);
  fs::remove_all(other);
}

}  // namespace
}  // namespace hoppath
