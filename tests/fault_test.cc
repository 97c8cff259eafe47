// The program when its surroundings fail: standard output that cannot be written, a
// termination signal mid-run, and an address space too small for the slot tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/process.h"

namespace hoppath {
namespace {

using testing::Options;
using testing::Result;

const char kBanner[] = "Hoppath_z8ozir_Vandrel";
const char kAllocating[] = "Allocating HASH memory 256MB ... ";
const char kDenied[] = "\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n";
const char kLastSettingsLine[] = "ReportAtEvery = 67,108,863\n";
constexpr size_t kMiB = size_t{1} << 20;
constexpr int kWriteFailed = 74;

std::string write_error(int err) {
  return std::string("hoppath: cannot write standard output: ") + std::strerror(err) + "\n";
}

std::string allocations(int ok) {
  std::string s;
  for (int i = 0; i < ok; ++i) s += std::string(kAllocating) + "OK\n";
  return s;
}

// Each table takes 256 MiB and a page; the program itself a few MiB. Halfway between
// table-sized steps leaves more than 100 MiB of margin either way.
size_t limit_refusing_table(int n) {
  return (128 + 256 * static_cast<size_t>(n - 1)) * kMiB;
}

std::string temp_path(const char* name) {
  return ::testing::TempDir() + "hoppath_fault_" + std::to_string(getpid()) + "_" + name;
}

Options to_file(const std::string& path) {
  Options o;
  o.stdout_path = path;
  return o;
}

Options stdout_closed() {
  Options o;
  o.close_stdout = true;
  return o;
}

// The reader closes the pipe once the banner has come.
Options reader_quits(bool ignore_sigpipe) {
  Options o;
  o.close_after = kBanner;
  o.ignore_sigpipe = ignore_sigpipe;
  return o;
}

class Faults : public ::testing::TestWithParam<const char*> {
 protected:
  Result run(std::vector<std::string> args, const Options& o) {
    return testing::run(GetParam(), args, o);
  }

  // The settings block, from a run refused at its first table.
  std::string settings() {
    Options o;
    o.address_space_limit = limit_refusing_table(1);
    const Result r = run({"a8", "1"}, o);
    const size_t end = r.out.find(kAllocating);
    EXPECT_NE(end, std::string::npos) << r.out;
    const std::string s = r.out.substr(0, end);
    EXPECT_EQ(s.rfind(kBanner, 0), 0u) << s;
    EXPECT_TRUE(s.ends_with(kLastSettingsLine)) << s;
    return s;
  }
};

TEST_P(Faults, FailedWriteEndsWithStatus74AndOneMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Options options;
    int err;
  } cases[] = {
      {"usage to /dev/full", {}, to_file("/dev/full"), ENOSPC},
      {"bad square to /dev/full", {"i9", "1"}, to_file("/dev/full"), ENOSPC},
      {"settings to /dev/full", {"a8", "1"}, to_file("/dev/full"), ENOSPC},
      {"stdout closed", {"a8", "1"}, stdout_closed(), EBADF},
      {"usage, stdout closed", {"a8"}, stdout_closed(), EBADF},
      // A run that would go on for hours: only the failed write can end it soon.
      {"reader gone, SIGPIPE ignored", {"a8", "16384000"}, reader_quits(true), EPIPE},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args, c.options);
    EXPECT_EQ(r.status, kWriteFailed) << c.what << "; signal " << r.signal;
    EXPECT_EQ(r.err, write_error(c.err)) << c.what;
  }
}

TEST_P(Faults, ReaderGoneWithSigpipeAtDefaultKillsBySigpipe) {
  const Result r = run({"a8", "16384000"}, reader_quits(false));
  EXPECT_EQ(r.signal, SIGPIPE) << "status " << r.status;
  EXPECT_EQ(r.err, "");
}

// A non-blocking stdout whose reader lags says "try again", which is no failure: the output
// comes whole, as to a reader that keeps up.
TEST_P(Faults, LaggingReaderOfNonBlockingStdoutGetsEverything) {
  Options o;
  o.slow_nonblocking_reader = true;
  const Result slow = run({"a8", "1"}, o);
  EXPECT_EQ(slow.status, 1) << slow.err;
  EXPECT_EQ(slow.err, "");
  EXPECT_EQ(slow.out, run({"a8", "1"}, {}).out);
}

// A file that fills up after some blocks went out: the block that no longer fits ends the
// run, whichever write path it takes, and nothing is written after it.
TEST_P(Faults, FileFullLaterEndsWithStatus74) {
  const std::string settings = this->settings();
  struct Case {
    const char* what;
    size_t limit_mib;
    std::string room;  // what fits in the file, one byte of the failing block included
  } cases[] = {
      {"refusal message", limit_refusing_table(1) / kMiB, settings + "A"},
      {"allocation lines", 0, settings + "A"},
      {"first tour", 0, settings + allocations(5) + "T"},
  };
  const std::string path = temp_path("fsize");
  for (const Case& c : cases) {
    Options o = to_file(path);
    o.file_size_limit = c.room.size();
    o.address_space_limit = c.limit_mib * kMiB;
    const Result r = run({"a8", "1"}, o);
    EXPECT_EQ(r.status, kWriteFailed) << c.what << "; signal " << r.signal;
    EXPECT_EQ(r.err, write_error(EFBIG)) << c.what;
    EXPECT_EQ(r.out, c.room) << c.what;
  }
  unlink(path.c_str());
}

// stdout ends with the refusal as ever; stderr adds one line saying which table was refused,
// how large it is (2^26 counters of 4 bytes) and the limit that refused it.
TEST_P(Faults, RefusalLandsOnTheTableTheLimitAllows) {
  const char* names[] = {"FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice", "CRC32C1_8slice",
                         "CRC32C2_8slice"};
  const char* mib[] = {"128", "384", "640", "896", "1,152"};  // limit_refusing_table's
  for (int table = 1; table <= 5; ++table) {
    Options o;
    o.address_space_limit = limit_refusing_table(table);
    const Result r = run({"a8", "1"}, o);
    EXPECT_EQ(r.status, 1) << "table " << table;
    EXPECT_EQ(r.err, "hoppath: table " + std::to_string(table) + " of 5 (" + names[table - 1] +
                         ", 268,435,456 bytes) refused; likely cause: the address space is "
                         "limited to " +
                         mib[table - 1] + " MiB (ulimit -v)\n")
        << "table " << table;
    const size_t end = r.out.find(kAllocating);
    ASSERT_NE(end, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.substr(0, end).ends_with(kLastSettingsLine));
    EXPECT_EQ(r.out.substr(end), allocations(table - 1) + kAllocating + kDenied)
        << "table " << table << ", limit " << limit_refusing_table(table) / kMiB << " MiB";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Faults, ::testing::Values(HOPPATH_BINARY, HOPPATH_REFERENCE),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("hoppath")
                                                  : std::string("reference");
                         });

// Limits that leave the five tables but not the counting workers' full rooms (112 MiB): the
// rooms shrink, or counting stays on one thread, and the bytes are the same.
TEST(TightAddressSpace, SameBytesWithLessRoomForTheWorkers) {
  const Result free_run = testing::run(HOPPATH_BINARY, {"a8", "16384"});
  ASSERT_EQ(free_run.status, 1);
  ASSERT_NE(free_run.out.find("HashUtilization"), std::string::npos);
  for (size_t mib : {1310, 1340, 1400}) {
    Options o;
    o.address_space_limit = mib * kMiB;
    const Result r = testing::run(HOPPATH_BINARY, {"a8", "16384"}, o);
    EXPECT_EQ(r.status, 1) << mib << " MiB";
    EXPECT_EQ(r.out, free_run.out) << mib << " MiB";
  }
}

size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// A report line after its function's name; 9 stands for any digit.
const char kReportShape[] =
    ": KT_derivatives = 99,999,999,999,999; 999,999,999 x MAXcollisionsAtSomeSlots = 999,999; "
    "HASHfreeSLOTS = 9,999,999,999; HashUtilization = 999%";

bool has_shape(const std::string& line, const std::string& shape) {
  if (line.size() != shape.size()) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool ok = shape[i] == '9' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

// SIGTERM mid-run loses nothing already reported: every report block reached the file whole
// when it was printed. Only report lines end in "%".
TEST(Sigterm, AfterTheFirstReportLeavesWholeBlocks) {
  const std::string path = temp_path("sigterm");
  Options o = to_file(path);
  o.kill_signal = SIGTERM;
  // Past the deadline the run is ended all the same, for the checks below to fail on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(800);
  o.kill_when = [deadline](const std::string& out) {
    return count(out, "%\n") >= 5 || std::chrono::steady_clock::now() > deadline;
  };
  const Result r = testing::run(HOPPATH_BINARY, {"a8", "16384000"}, o);
  unlink(path.c_str());
  EXPECT_TRUE(r.killed);
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status;

  const size_t first = r.out.find("FNV1A_Vandrel : KT_derivatives = 00,000,067,108,863;");
  ASSERT_NE(first, std::string::npos)
      << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  ASSERT_EQ(r.out[first - 1], '\n');
  ASSERT_TRUE(r.out.ends_with("\n")) << "a torn line at the end";
  std::vector<std::string> lines;
  for (size_t at = first; at < r.out.size();) {
    const size_t nl = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.size() % 5, 0u) << "a block cut short";
  const char* const names[] = {"FNV1A_Vandrel ", "CRC32K1_8slice", "CRC32K2_8slice",
                               "CRC32C1_8slice", "CRC32C2_8slice"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(has_shape(lines[i], std::string(names[i % 5]) + kReportShape)) << lines[i];
  }
}

}  // namespace
}  // namespace hoppath
