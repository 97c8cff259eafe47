// The live progress line: its text, and that it shows only on a terminal and never touches
// standard output.
#include "driver/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/process.h"

namespace hoppath {
namespace {

// The expected lines below are put together by hand from the fields' texts; the widths by
// counting their characters. A fresh run at 262,144 tours a second, 524,288 tours done of
// 2,097,152: 6 s to the end, reports 4 s apart (a countdown would read 0:00 most of the time,
// so the reports are counted: none of 2 yet).
TEST(ProgressText, FieldsOfAFreshRun) {
  EXPECT_EQ(progress_text(0, 64, 1.0, 200), "");
  EXPECT_EQ(progress_text(524288, 2097152, 2.0, 200),
            "hoppath: 524,288 of 2,097,152 tours (25.0%), 262,144 tours/s, end in 0:06, "
            "reports: 0 of 2");
  // No target (0): no share and no end; the reports counted as they come.
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 200),
            "hoppath: 1,048,576 tours, 262,144 tours/s, reports: 1");
  // At 100 tours a second reports are 2:54:46 apart: the countdown to the next says something.
  EXPECT_EQ(progress_text(100, 0, 1.0, 200),
            "hoppath: 100 tours, 100 tours/s, next report in 2:54:45");
  // Past the target (a run ending): neither share, end nor a report to come.
  EXPECT_EQ(progress_text(100, 64, 1.0, 200), "hoppath: 100 tours, 100 tours/s");
  // The program's name as set.
  EXPECT_EQ(progress_text(100, 0, 1.0, 200, 0, "hoppath-mpi"),
            "hoppath-mpi: 100 tours, 100 tours/s, next report in 2:54:45");
}

// Reports 10 s apart or more get a countdown; closer, a count. 524,288 tours in 4.75 s: reports
// 9.5 s apart; in 5.25 s: 10.5 s apart, the next in 5.25 s.
TEST(ProgressText, CountdownOnlyWhereReportsAreSecondsApart) {
  EXPECT_EQ(progress_text(524288, 2097152, 4.75, 200),
            "hoppath: 524,288 of 2,097,152 tours (25.0%), 110,376 tours/s, end in 0:14, "
            "reports: 0 of 2");
  EXPECT_EQ(progress_text(524288, 2097152, 5.25, 200),
            "hoppath: 524,288 of 2,097,152 tours (25.0%), 99,864 tours/s, end in 0:16, next "
            "report in 0:05");
  // A target of fewer tours than a report: no report at all to count or announce.
  EXPECT_EQ(progress_text(500000, 1000000, 1.0, 200),
            "hoppath: 500,000 of 1,000,000 tours (50.0%), 500,000 tours/s, end in 0:01");
}

// The report of tour 1,048,576 x m comes if the target reaches it; after the last one before
// the target no next report is announced. At 5,000 tours a second reports are 210 s apart.
TEST(ProgressText, NoNextReportPastTheLast) {
  EXPECT_EQ(progress_text(1100000, 1280000, 220.0, 200),
            "hoppath: 1,100,000 of 1,280,000 tours (85.9%), 5,000 tours/s, end in 0:36");
  EXPECT_EQ(progress_text(1000000, 1048576, 200.0, 200),
            "hoppath: 1,000,000 of 1,048,576 tours (95.4%), 5,000 tours/s, end in 0:10, next "
            "report in 0:10");
  EXPECT_EQ(progress_text(1000000, 1048575, 200.0, 200),
            "hoppath: 1,000,000 of 1,048,575 tours (95.4%), 5,000 tours/s, end in 0:10");
}

// A run resumed after tour 4,194,304 that has counted 1,048,576 more in 4 s: its rate is
// 262,144 tours/s (not the 1,310,720 that all 5,242,880 tours over 4 s would give), and its
// times follow from that rate: 3,145,728 tours to the end of a target of 8,388,608 in 12 s.
TEST(ProgressText, AResumedRunCountsOnlyItsOwnTours) {
  EXPECT_EQ(progress_text(5242880, 8388608, 4.0, 200, 4194304),
            "hoppath: resumed after tour 4,194,304; 5,242,880 of 8,388,608 tours (62.5%), "
            "262,144 tours/s, end in 0:12, reports: 5 of 8");
  // Nothing counted since the resume: no rate yet.
  EXPECT_EQ(progress_text(4194304, 8388608, 4.0, 200, 4194304), "");
}

// What is kept as the columns run out: the tours done of the target, the end, that the run
// resumed, the rate, the name; then the resume's tour, the rate's unit, the share and the
// reports. A field is left out only where it does not fit, and the line always fits in one
// column less than the width. The pieces of the fresh line, with their separators: the tours
// 26 characters, the end 13, the short rate 11, the name 9, the rate's unit 6, the share 8,
// the reports 17: 90 in all.
TEST(ProgressText, KeepsWhatMattersMostInTheWidth) {
  const std::string full =
      "hoppath: 524,288 of 2,097,152 tours (25.0%), 262,144 tours/s, end in 0:06, reports: 0 of "
      "2";
  ASSERT_EQ(full.size(), 90u);
  const std::pair<int, std::string> fresh[] = {
      {200, full},
      {91, full},
      {90, "hoppath: 524,288 of 2,097,152 tours (25.0%), 262,144 tours/s, end in 0:06"},
      {80, "hoppath: 524,288 of 2,097,152 tours (25.0%), 262,144 tours/s, end in 0:06"},
      {73, "hoppath: 524,288 of 2,097,152 tours, 262,144 tours/s, end in 0:06"},
      {65, "hoppath: 524,288 of 2,097,152 tours, 262,144/s, end in 0:06"},
      // No room for the name, but for the rate's unit, which comes after it.
      {59, "524,288 of 2,097,152 tours, 262,144 tours/s, end in 0:06"},
      {50, "hoppath: 524,288 of 2,097,152 tours, end in 0:06"},
      {40, "524,288 of 2,097,152 tours, end in 0:06"},
      {30, "524,288 of 2,097,152 tours"},
      {20, "524,288 of 2,097,15"},  // cut
  };
  for (const auto& [width, want] : fresh) {
    EXPECT_EQ(progress_text(524288, 2097152, 2.0, width), want) << width;
  }
  // Resumed: the tours 28, the end 13, "resumed; " 9, the short rate 11, the name 9, the
  // resume's tour 21, the rate's unit 6, the share 8, the reports 17: 122 in all.
  const std::pair<int, std::string> resumed[] = {
      {200,
       "hoppath: resumed after tour 4,194,304; 5,242,880 of 8,388,608 tours (62.5%), 262,144 "
       "tours/s, end in 0:12, reports: 5 of 8"},
      {122,
       "hoppath: resumed after tour 4,194,304; 5,242,880 of 8,388,608 tours (62.5%), 262,144 "
       "tours/s, end in 0:12"},
      {80, "hoppath: resumed; 5,242,880 of 8,388,608 tours, 262,144 tours/s, end in 0:12"},
      {40, "resumed; 5,242,880 of 8,388,608 tours"},
  };
  for (const auto& [width, want] : resumed) {
    EXPECT_EQ(progress_text(5242880, 8388608, 4.0, width, 4194304), want) << width;
  }
  // Without a target: the tours, the rate, the name, the reports.
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 40), "hoppath: 1,048,576 tours, 262,144/s");
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 20), "1,048,576 tours");
}

// The plain line: every field, after the whole seconds gone.
TEST(ProgressText, PlainLine) {
  EXPECT_EQ(progress_log_text(524288, 2097152, 2.9),
            "hoppath: at 0:02, 524,288 of 2,097,152 tours (25.0%), 180,788 tours/s, end in 0:09, "
            "reports: 0 of 2");
  EXPECT_EQ(progress_log_text(5242880, 8388608, 3725.0, 4194304, "hoppath-mpi"),
            "hoppath-mpi: at 1:02:05, resumed after tour 4,194,304; 5,242,880 of 8,388,608 tours "
            "(62.5%), 281 tours/s, end in 3:06:15, next report in 1:02:05");
}

using testing::PtyRun;
using testing::run_on_pty;
using testing::shown_lines;

// tests/progress_runner.cc: hoppath whose progress clock makes every line's figures follow from
// its tours, 4,096 a second, however fast the run really is. 65,536 tours: a line every 2,048.
const std::vector<std::string> kRun = {"a8", "1024"};
constexpr uint64_t kTarget = 65536;
// a8 32768, resumed from a checkpoint saved after its first report: 2,097,152 tours, the
// second report with the last of them.
constexpr uint64_t kResumedTarget = 2097152;
constexpr uint64_t kResumedAfter = 1048576;

// Written here, not with the program's helpers: "1,048,576".
std::string grouped(uint64_t v) {
  std::string s = std::to_string(v);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(s.begin() + i, ',');
  return s;
}

// "2:05", "1:02:05".
std::string clock_time(uint64_t s) {
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return buf;
}

// The tours a line names: the number before " of " ("... 12,288 of 65,536 tours ..."), 0 if none.
uint64_t tours_in(const std::string& line) {
  const size_t of = line.find(" of ");
  if (of == std::string::npos) return 0;
  const size_t begin = line.rfind(' ', of - 1);
  uint64_t n = 0;
  for (size_t i = begin == std::string::npos ? 0 : begin + 1; i < of; ++i) {
    if (line[i] >= '0' && line[i] <= '9') n = n * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  return n;
}

// The lines a run of `n` tours done of `target` shows at 4,096 tours a second, put together by
// hand from the fields: the time to the end, and to the next report (the one with the target's
// last tour, for the resumed run), rounded to the second; the share to a tenth of a percent.
struct at_rate {
  uint64_t n, target;
  std::string tours() const { return grouped(n) + " of " + grouped(target) + " tours"; }
  std::string share() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%.1f%%)", 100.0 * static_cast<double>(n) / target);
    return buf;
  }
  std::string left() const { return clock_time((target - n + 2048) / 4096); }
};

// Fresh: no report within the target, so none is announced or counted. At 40 columns the
// tours done (at most 22 characters) and the end (13) leave no room for the rate (9) or the
// name (9); at 80 everything fits (67 at most).
std::string fresh_line(uint64_t n, int columns) {
  const at_rate r{n, kTarget};
  if (columns == 40) return r.tours() + ", end in " + r.left();
  return "hoppath: " + r.tours() + r.share() + ", 4,096 tours/s, end in " + r.left();
}

// Resumed: reports 256 s apart, so the next is counted down. At 80 columns the whole line
// (124) does not fit: the tours (28), the end (13), "resumed; " (9), the rate (9 without its
// unit, 6 more with it) and the name (9) do; the resume's tour (21), the share (8) and the
// countdown (21) do not. At 40 only the tours and "resumed" fit.
std::string resumed_line(uint64_t n, int columns) {
  const at_rate r{n, kResumedTarget};
  if (columns == 40) return "resumed; " + r.tours();
  if (columns == 80)
    return "hoppath: resumed; " + r.tours() + ", 4,096 tours/s, end in " + r.left();
  return "hoppath: resumed after tour 1,048,576; " + r.tours() + r.share() +
         ", 4,096 tours/s, end in " + r.left() + ", next report in " + r.left();
}

// A checkpoint of a8 32768 saved after its first report, as a run killed then leaves it.
// A resumed run says first, on a line of its own, where it goes on from: the checkpoint of
// resumable_checkpoint holds the first of the target's 2 reports, at tour 1,048,576 (a report
// every 1,048,576 tours). Returns what follows that line; the terminal ends it with "\r\n".
std::string after_going_on(const std::string& err, const std::string& file) {
  const std::string line = "hoppath: going on from checkpoint " + file +
                           ", which holds report 1 of 2 (tour 1,048,576 of 2,097,152)";
  EXPECT_EQ(err.substr(0, line.size()), line) << err;
  const size_t end = err.find('\n');
  return end == std::string::npos ? "" : err.substr(end + 1);
}

std::string resumable_checkpoint(const char* name) {
  const std::string file = ::testing::TempDir() + name + std::to_string(getpid());
  testing::Options o;
  o.env = {"HOPPATH_TEST_KILL_AFTER_SAVE=1"};
  const testing::Result first =
      testing::run(PROGRESS_RUNNER, {"--checkpoint", file, "--every", "0", "a8", "32768"}, o);
  EXPECT_EQ(first.signal, SIGKILL) << first.err;
  return file;
}

TEST(ProgressLine, FreshAndResumedAt40_80And200Columns) {
  const testing::Result plain = testing::run(HOPPATH_BINARY, kRun);
  ASSERT_EQ(plain.status, 1);
  // 80 columns where the terminal does not say.
  for (const int columns : {40, 80, 200, 0}) {
    SCOPED_TRACE(columns);
    const PtyRun tty = run_on_pty(PROGRESS_RUNNER, kRun, columns);
    EXPECT_EQ(tty.status, 1);
    EXPECT_EQ(tty.out, plain.out);
    const std::vector<std::string> lines = shown_lines(tty.err);
    ASSERT_FALSE(lines.empty()) << tty.err;
    for (const std::string& line : lines) {
      const uint64_t n = tours_in(line);
      ASSERT_GT(n, 0u) << line;
      ASSERT_LT(n, kTarget) << line;
      EXPECT_EQ(line, fresh_line(n, columns == 0 ? 80 : columns));
      EXPECT_LT(line.size(), static_cast<size_t>(columns == 0 ? 80 : columns)) << line;
    }
    // Erased at the end: the terminal is left on a clean line.
    EXPECT_EQ(tty.err.substr(tty.err.size() - 4), "\r\033[K");
  }
  for (const int columns : {40, 80, 200}) {
    SCOPED_TRACE(columns);
    const std::string file = resumable_checkpoint("progress_resumed_");
    const PtyRun tty = run_on_pty(PROGRESS_RUNNER, {"--checkpoint", file, "a8", "32768"}, columns);
    EXPECT_EQ(tty.status, 1);
    const std::vector<std::string> lines = shown_lines(after_going_on(tty.err, file));
    ASSERT_FALSE(lines.empty()) << tty.err;
    for (const std::string& line : lines) {
      const uint64_t n = tours_in(line);
      ASSERT_GT(n, kResumedAfter) << line;
      ASSERT_LT(n, kResumedTarget) << line;
      EXPECT_EQ(line, resumed_line(n, columns));
      EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
    }
    unlink(file.c_str());
  }
}

// Plain lines on stderr, split at their newlines; false if the text holds a carriage return or
// an escape, or does not end with a newline.
bool plain_lines(const std::string& err, std::vector<std::string>* lines) {
  if (err.find_first_of("\r\033") != std::string::npos) return false;
  if (!err.empty() && err.back() != '\n') return false;
  for (size_t at = 0; at < err.size();) {
    const size_t end = err.find('\n', at);
    lines->push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

// A plain line of a run of `target` tours (resumed after `from`, if not 0) at `n` tours: every
// field, the countdown to the next report (reports are 256 s apart) where one is to come by the
// target, after the whole seconds since this process started counting tours.
std::string plain_line(uint64_t n, uint64_t target, uint64_t from = 0) {
  const at_rate r{n, target};
  std::string line = "hoppath: at " + clock_time((n - from) / 4096) + ", ";
  if (from != 0) line += "resumed after tour " + grouped(from) + "; ";
  line += r.tours() + r.share() + ", 4,096 tours/s, end in " + r.left();
  const uint64_t next = (n / 1048576 + 1) * 1048576;
  if (next <= target) line += ", next report in " + clock_time((next - n + 2048) / 4096);
  return line;
}

// Each line comes in a slot of SECONDS of its own, the first after SECONDS: at most one a slot,
// none before the first; each as plain_line has it.
void expect_spaced(const std::vector<std::string>& lines, uint64_t every, uint64_t target,
                   uint64_t from = 0) {
  uint64_t slot = 0;
  for (const std::string& line : lines) {
    const uint64_t n = tours_in(line);
    ASSERT_GT(n, from) << line;
    ASSERT_LT(n, target) << line;
    EXPECT_EQ(line, plain_line(n, target, from));
    const uint64_t s = (n - from) / 4096;
    EXPECT_GT(s / every, slot) << line;
    slot = s / every;
  }
}

// 2,097,152 tours, at the clock's 4,096 a second 512 s: lines every 30 s give up to 17.
const std::vector<std::string> kLongRun = {"a8", "32768"};

TEST(ProgressLines, EverySecondsOnAPipeNothingOnStdout) {
  const testing::Result plain = testing::run(HOPPATH_BINARY, kLongRun);
  ASSERT_EQ(plain.status, 1);
  std::vector<std::string> args = {"--progress", "30"};
  args.insert(args.end(), kLongRun.begin(), kLongRun.end());
  const testing::Result r = testing::run(PROGRESS_RUNNER, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, plain.out);
  std::vector<std::string> lines;
  ASSERT_TRUE(plain_lines(r.err, &lines)) << r.err;
  ASSERT_GE(lines.size(), 2u) << r.err;
  ASSERT_LE(lines.size(), 17u) << r.err;
  expect_spaced(lines, 30, kResumedTarget);

  // Resumed, a line every 10 s of its 256.
  const std::string file = resumable_checkpoint("progress_lines_resumed_");
  const testing::Result resumed =
      testing::run(PROGRESS_RUNNER, {"--progress=10", "--checkpoint", file, "a8", "32768"});
  EXPECT_EQ(resumed.status, 1);
  EXPECT_EQ(resumed.out, plain.out);
  lines.clear();
  ASSERT_TRUE(plain_lines(after_going_on(resumed.err, file), &lines)) << resumed.err;
  ASSERT_GE(lines.size(), 2u) << resumed.err;
  ASSERT_LE(lines.size(), 25u) << resumed.err;
  expect_spaced(lines, 10, kResumedTarget, kResumedAfter);
  unlink(file.c_str());
}

// On a terminal --progress gives the plain lines in place of the live one (the terminal turns
// each newline into "\r\n"), and --progress 0 shows nothing at all.
TEST(ProgressLines, OnATerminalInPlaceOfTheLiveLineAndZeroForNone) {
  const testing::Result plain = testing::run(HOPPATH_BINARY, kLongRun);
  std::vector<std::string> args = {"--progress", "30"};
  args.insert(args.end(), kLongRun.begin(), kLongRun.end());
  const PtyRun tty = run_on_pty(PROGRESS_RUNNER, args, 80);
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(tty.out, plain.out);
  std::string err = tty.err;
  for (size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
  std::vector<std::string> lines;
  ASSERT_TRUE(plain_lines(err, &lines)) << tty.err;
  ASSERT_GE(lines.size(), 2u) << tty.err;
  expect_spaced(lines, 30, kResumedTarget);

  args[1] = "0";
  const PtyRun none = run_on_pty(PROGRESS_RUNNER, args, 80);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, plain.out);
  EXPECT_EQ(none.err, "");
}

// A value that is not a whole number of seconds: status 2 and one line naming the option, as
// the other options' refusals.
TEST(ProgressLines, BadValuesRefused) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--progress", "x", "a8", "1"},
       "hoppath: --progress needs a whole number of seconds (0 for none), not \"x\"\n"},
      {{"--progress=-1", "a8", "1"},
       "hoppath: --progress needs a whole number of seconds (0 for none), not \"-1\"\n"},
      {{"--progress", "", "a8", "1"},
       "hoppath: --progress needs a whole number of seconds (0 for none), not \"\"\n"},
      {{"--progress", "1", "--progress=2", "a8", "1"},
       "hoppath: --progress is given twice; a run has one spacing of lines\n"},
      {{"a8", "1", "--progress", "5"},
       "hoppath: --progress is after SQUARE COUNT: options go in front of SQUARE COUNT\n"},
  };
  for (const auto& c : cases) {
    const testing::Result r = testing::run(HOPPATH_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ProgressLine, NothingOnStderrWhenItIsNotATerminal) {
  // testing::run leaves stderr as the test's own, which ctest makes a pipe; check it directly.
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err_pipe[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(err_pipe[0]);
    // The run that shows lines on a terminal above.
    execl(PROGRESS_RUNNER, PROGRESS_RUNNER, kRun[0].c_str(), kRun[1].c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);
  std::string err;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_pipe[0], buf, sizeof buf)) > 0) err.append(buf, n);
  close(err_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  EXPECT_EQ(err, "");
}

// Ctrl-C, a kill or a closed terminal: the line goes before the signal ends hoppath, and it
// ends by that signal as it would have. A COUNT of 0 runs for as long as the first line takes.
TEST(ProgressLine, EndingSignalsEraseIt) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const PtyRun tty = run_on_pty(HOPPATH_BINARY, {"a8", "0"}, 200, sig);
    EXPECT_EQ(tty.signal, sig) << "status " << tty.status;
    ASSERT_FALSE(shown_lines(tty.err).empty()) << tty.err;
    // Erased, then the line that says how far the run got, the terminal's "\r\n" at its end.
    const size_t erased = tty.err.rfind("\r\033[K");
    ASSERT_NE(erased, std::string::npos) << tty.err;
    const std::string after = tty.err.substr(erased + 4);
    EXPECT_EQ(
        after.rfind(std::string("hoppath: stopped by SIG") + sigabbrev_np(sig) + " after tour ", 0),
        0u)
        << after;
    EXPECT_EQ(after.find('\n'), after.size() - 1) << after;
  }
}

}  // namespace
}  // namespace hoppath
