// The line a run ended by SIGINT, SIGTERM or SIGHUP writes to stderr (a pipe here, as in a
// batch job's log), and the one a resumed run starts with: what the first says the checkpoint
// holds is what the same command then goes on from, to the bytes of the uninterrupted run.
// hoppath a8 524288: 33,554,432 tours, a report every 1,048,576 of them, so 32 reports; long
// enough, on a quiet machine too, for the first save to be in place well before the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/process.h"

namespace hoppath {
namespace {

using testing::Options;
using testing::Result;

const std::vector<std::string> kRun = {"a8", "524288"};
// The last line of the first report block, CRC32C2_8slice's, at derivative 2^26 - 1.
const char kFirstReport[] = "CRC32C2_8slice: KT_derivatives = 00,000,067,108,863";

using fixtures::grouped;

// "report M of 32 (tour T of 33,554,432)", as a report's tour: M x 1,048,576.
std::string place(uint64_t report) {
  return "report " + std::to_string(report) + " of 32 (tour " + grouped(report * 1048576) +
         " of 33,554,432)";
}

std::string scratch(const std::string& name) {
  return ::testing::TempDir() + "hoppath_stop_" + std::to_string(getpid()) + "_" + name;
}

void remove_all(const std::string& file) {
  unlink(file.c_str());
  unlink((file + ".lock").c_str());
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

const Result& uninterrupted() {
  static const Result r = testing::run(HOPPATH_BINARY, kRun);
  return r;
}

std::vector<std::string> with_checkpoint(const std::string& file) {
  std::vector<std::string> a = {"--checkpoint", file};
  a.insert(a.end(), kRun.begin(), kRun.end());
  return a;
}

// Matches all of text against pattern, where each "{}" is a field of at least one character
// that runs to the first place the pattern's next literal text follows (the last literal
// ends the text); the fields go to fields. std::regex would do, but gcc 12 with the
// sanitizers warns of its internals.
bool match(const std::string& text, const std::string& pattern, std::vector<std::string>& fields) {
  std::vector<std::string> literals;
  for (size_t from = 0;;) {
    const size_t at = pattern.find("{}", from);
    literals.push_back(pattern.substr(from, at == std::string::npos ? at : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  fields.clear();
  if (text.compare(0, literals[0].size(), literals[0]) != 0) return false;
  size_t pos = literals[0].size();
  for (size_t i = 1; i < literals.size(); ++i) {
    const std::string& next = literals[i];
    const bool last = i + 1 == literals.size();
    if (last && text.size() < pos + 1 + next.size()) return false;
    const size_t at = last ? text.size() - next.size() : text.find(next, pos + 1);
    if (at == std::string::npos || text.compare(at, next.size(), next) != 0) return false;
    fields.push_back(text.substr(pos, at - pos));
    pos = at + next.size();
  }
  return pos == text.size();
}

// A field of digits in groups of three, as the lines print numbers, its commas dropped.
uint64_t number(const std::string& field) {
  std::string digits;
  for (char c : field) {
    if (c == ',') continue;
    EXPECT_TRUE(c >= '0' && c <= '9') << field;
    digits += c;
  }
  return digits.empty() ? ~uint64_t{0} : std::stoull(digits);
}

// Without a checkpoint: how far the run got, in tours counted (a multiple of none in
// particular: the progress passes them on every few thousand) and the reports among them, and
// that a checkpoint would have kept it. Before the first report and at it.
TEST(Stop, WithoutACheckpointSaysHowFarItGot) {
  ASSERT_EQ(uninterrupted().status, 1);
  const struct {
    int sig;
    const char* after;  // stdout holds this when the signal is sent
    bool reported;      // the first report is out by then
  } cases[] = {
      {SIGINT, "The first KT:", false},
      {SIGTERM, kFirstReport, true},
      {SIGHUP, kFirstReport, true},
  };
  const std::string line =
      "hoppath: stopped by {} after tour {} of 33,554,432 ({} of 32 reports); no checkpoint kept "
      "it: with --checkpoint FILE, the same command goes on from the last save\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    Options o;
    o.kill_after = c.after;
    o.kill_signal = c.sig;
    const Result r = testing::run(HOPPATH_BINARY, kRun, o);
    ASSERT_TRUE(r.killed) << r.err;
    EXPECT_EQ(r.signal, c.sig) << "status " << r.status;
    std::vector<std::string> m;
    ASSERT_TRUE(match(r.err, line, m)) << r.err;
    EXPECT_EQ(m[0], std::string("SIG") + sigabbrev_np(c.sig));
    const uint64_t tours = number(m[1]);
    EXPECT_LE(tours, 33554432u);
    EXPECT_EQ(number(m[2]), tours / 1048576);
    if (!c.reported) {
      EXPECT_LT(tours, 1048576u);
    }
    // stdout is the uninterrupted run's as far as it went.
    EXPECT_EQ(uninterrupted().out.compare(0, r.out.size(), r.out), 0);
  }
}

// With a checkpoint: the report it holds, or that the first save was not in place yet; then
// the same command says where it goes on from (nothing where it starts again) and ends as the
// uninterrupted run, to the byte. At the first report, while its save is written, and between
// the reports once it is in place.
TEST(Stop, WithACheckpointSaysWhatItHoldsAndTheSameCommandGoesOn) {
  ASSERT_EQ(uninterrupted().status, 1);
  const std::string file = scratch("run.ckpt");
  struct Case {
    int sig;
    bool saved;  // wait for the first save to be in place
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}};
  const std::string held =
      "hoppath: stopped by {}; checkpoint {} holds {}: the same command goes on from there\n";
  const std::string none =
      "hoppath: stopped by {} after tour {} of 33,554,432, before its first save to checkpoint "
      "{} was in place: the same command starts the run again\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.saved ? ", saved" : ", at the report"));
    remove_all(file);
    Options o;
    o.kill_signal = c.sig;
    // A file, which is read back every 20 ms, so that the wait below is looked at while
    // stdout is quiet.
    o.stdout_path = scratch("out.txt");
    std::chrono::steady_clock::time_point seen{};
    o.kill_when = [&](const std::string& out) {
      if (out.find(kFirstReport) == std::string::npos) return false;
      if (!c.saved) return true;
      // In place, and a moment more for the run to know it.
      if (seen == std::chrono::steady_clock::time_point{}) {
        if (!exists(file)) return false;
        seen = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - seen > std::chrono::milliseconds(300);
    };
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file), o);
    ASSERT_TRUE(r.killed) << r.err;
    EXPECT_EQ(r.signal, c.sig) << "status " << r.status;
    std::vector<std::string> m;
    std::string going_on;
    if (match(r.err, held, m)) {
      EXPECT_EQ(m[1], file);
      // Saves are 600 s apart: the first report's is the only one.
      EXPECT_EQ(m[2], place(1));
      going_on = "hoppath: going on from checkpoint " + file + ", which holds " + place(1) + "\n";
    } else {
      ASSERT_TRUE(match(r.err, none, m)) << r.err;
      EXPECT_FALSE(c.saved) << r.err;
      EXPECT_EQ(m[2], file);
      EXPECT_LE(number(m[1]), 33554432u);
      EXPECT_FALSE(exists(file));
    }
    EXPECT_EQ(m[0], std::string("SIG") + sigabbrev_np(c.sig));
    EXPECT_FALSE(exists(file + ".lock"));

    const Result again = testing::run(HOPPATH_BINARY, with_checkpoint(file));
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(again.err, going_on);
    EXPECT_TRUE(again.out == uninterrupted().out)
        << again.out.size() << " bytes, want " << uninterrupted().out.size();
    EXPECT_FALSE(exists(file)) << "the finished run removes it";
  }
  remove_all(file);
  unlink(scratch("out.txt").c_str());
}

}  // namespace
}  // namespace hoppath
