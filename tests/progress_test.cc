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

TEST(ProgressText, RatesShareAndTimes) {
  EXPECT_EQ(progress_text(0, 64, 1.0, 200), "");
  EXPECT_EQ(progress_text(524288, 2097152, 2.0, 200),
            "hoppath: 524,288 tours, 262,144 tours/s, 25.0% of the target; next report in 0:02, "
            "end in 0:06");
  // No target (0): no share and no end. One already passed: no report to come either.
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 200),
            "hoppath: 1,048,576 tours, 262,144 tours/s; next report in 0:04");
  EXPECT_EQ(progress_text(100, 0, 1.0, 200),
            "hoppath: 100 tours, 100 tours/s; next report in 2:54:45");
  EXPECT_EQ(progress_text(100, 64, 1.0, 200), "hoppath: 100 tours, 100 tours/s");
}

// The report of tour 1,048,576 x m comes if the target reaches it; after the last one before
// the target no next report is announced.
TEST(ProgressText, NoNextReportPastTheLast) {
  EXPECT_EQ(progress_text(1100000, 1280000, 2.0, 200),
            "hoppath: 1,100,000 tours, 550,000 tours/s, 85.9% of the target; end in 0:00");
  EXPECT_EQ(progress_text(1000000, 1048576, 2.0, 200),
            "hoppath: 1,000,000 tours, 500,000 tours/s, 95.4% of the target; next report in "
            "0:00, end in 0:00");
  EXPECT_EQ(progress_text(1000000, 1048575, 2.0, 200),
            "hoppath: 1,000,000 tours, 500,000 tours/s, 95.4% of the target; end in 0:00");
}

// A run resumed after tour 4,194,304 that has counted 1,048,576 more in 4 s: its rate is
// 262,144 tours/s (not the 1,310,720 that all 5,242,880 tours over 4 s would give), and its
// times follow from that rate: 3,145,728 tours to the end of a target of 8,388,608 in 12 s.
TEST(ProgressText, AResumedRunCountsOnlyItsOwnTours) {
  EXPECT_EQ(progress_text(5242880, 8388608, 4.0, 200, 4194304),
            "hoppath: resumed after tour 4,194,304; 5,242,880 tours, 262,144 tours/s, 62.5% of "
            "the target; next report in 0:04, end in 0:12");
  // Nothing counted since the resume: no rate yet.
  EXPECT_EQ(progress_text(4194304, 8388608, 4.0, 200, 4194304), "");
  // Narrower: the rate goes first, then the resume, then as before.
  EXPECT_EQ(progress_text(5242880, 8388608, 4.0, 110, 4194304),
            "hoppath: resumed after tour 4,194,304; 5,242,880 tours, 62.5% of the target; next "
            "report in 0:04, end in 0:12");
  EXPECT_EQ(progress_text(5242880, 8388608, 4.0, 109, 4194304),
            "hoppath: 5,242,880 tours, 62.5% of the target; next report in 0:04, end in 0:12");
}

// Narrower terminals lose the rate, the program's name, the next report and the tours done,
// in that order, and the line always fits in one column less than the width.
TEST(ProgressText, FitsTheWidth) {
  const std::string full =
      "hoppath: 524,288 tours, 262,144 tours/s, 25.0% of the target; next report in 0:02, end "
      "in 0:06";
  const std::pair<int, std::string> cases[] = {
      {200, full},
      {static_cast<int>(full.size()) + 1, full},
      {static_cast<int>(full.size()),
       "hoppath: 524,288 tours, 25.0% of the target; next report "
       "in 0:02, end in 0:06"},
      {80, "hoppath: 524,288 tours, 25.0% of the target; next report in 0:02, end in 0:06"},
      {70, "524,288 tours, 25.0% of the target; next report in 0:02, end in 0:06"},
      {60, "524,288 tours, 25.0% of the target; end in 0:06"},
      {40, "25.0% of the target; end in 0:06"},
      {20, "end in 0:06"},
      {8, "end in "},  // cut
  };
  for (const auto& [width, want] : cases) {
    EXPECT_EQ(progress_text(524288, 2097152, 2.0, width), want) << width;
  }
  // Without a target: the same order.
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 40), "1,048,576 tours; next report in 0:04");
  EXPECT_EQ(progress_text(1048576, 0, 4.0, 30), "1,048,576 tours");
}

// A program run with stderr on a pseudo-terminal and stdout on a pipe.
struct PtyRun {
  std::string out, err;
  int status = -1;  // exit status, -1 if it did not exit
  int signal = 0;   // the signal that ended it
};

// The lines a run left on the terminal, each as it was shown.
std::vector<std::string> shown_lines(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = err.find('\r', at)) != std::string::npos) {
    const size_t end = err.find("\033[K", at);
    if (end == std::string::npos) break;
    if (end > at + 1) lines.push_back(err.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

// With a window of `columns` (0: a terminal that does not say). With `sig`, that signal is sent
// once a line has been shown (and SIGKILL if none is within a minute).
PtyRun run_on_pty(const char* program, const std::vector<std::string>& args, int columns = 0,
                  int sig = 0) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) std::abort();
  int master = -1;
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = static_cast<unsigned short>(columns);
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) std::abort();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    // A test started in the background may have them ignored, and the child would inherit that.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  PtyRun r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  bool sent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, n);
      } else if (n == 0 || errno != EINTR) {  // the terminal's end says EIO once the child is gone
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (sig != 0 && !sent && !shown_lines(r.err).empty()) {
      kill(pid, sig);
      sent = true;
    } else if (sig != 0 && !sent && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      sent = true;
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

// tests/progress_runner.cc: hoppath whose progress clock makes every line's figures follow from
// its tours, 4,096 a second, however fast the run really is. 65,536 tours: a line every 2,048.
const std::vector<std::string> kRun = {"a8", "1024"};
constexpr uint64_t kTarget = 65536;

// The tours a line names ("hoppath: 12,288 tours, ..."), 0 if it names none.
uint64_t tours_in(const std::string& line) {
  uint64_t n = 0;
  for (size_t i = line.find(' ') + 1; i < line.size() && line[i] != ' '; ++i) {
    if (line[i] >= '0' && line[i] <= '9') n = n * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  return n;
}

TEST(ProgressLine, OnATerminalOnlyAndStdoutUnchanged) {
  const PtyRun tty = run_on_pty(PROGRESS_RUNNER, kRun, 200);
  const testing::Result plain = testing::run(HOPPATH_BINARY, kRun);
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(tty.out, plain.out);
  const std::vector<std::string> lines = shown_lines(tty.err);
  ASSERT_FALSE(lines.empty()) << tty.err;
  for (const std::string& line : lines) {
    // At the clock's 4,096 tours a second the end is (65,536 - tours) / 4,096 seconds away,
    // rounded to the second; no report comes before the target, so none is announced.
    const uint64_t n = tours_in(line);
    ASSERT_GT(n, 0u) << line;
    ASSERT_LT(n, kTarget) << line;
    char want[160];
    std::snprintf(want, sizeof want, " tours, 4,096 tours/s, %.1f%% of the target; end in 0:%02llu",
                  100.0 * static_cast<double>(n) / kTarget,
                  static_cast<unsigned long long>((kTarget - n + 2048) / 4096));
    EXPECT_NE(line.find(want), std::string::npos) << line << "\nwanted: ..." << want;
  }
  // Erased at the end: the terminal is left on a clean line.
  EXPECT_EQ(tty.err.substr(tty.err.size() - 4), "\r\033[K");
}

// A run resumed from a checkpoint of 1,048,576 tours says so, and its rate and times count
// only the tours after those: at the clock's 4,096 tours a second, the rate is 4,096 (all its
// tours over its own time would give far more), and the end of a8 32768 (2,097,152 tours) and
// its last report, which comes with the end, are (2,097,152 - tours) / 4,096 seconds away.
TEST(ProgressLine, AResumedRunSaysSoAndCountsOnlyItsOwnTours) {
  const std::string file = ::testing::TempDir() + "progress_resumed_" + std::to_string(getpid());
  const std::vector<std::string> args = {"--checkpoint", file, "--every", "0", "a8", "32768"};
  testing::Options o;
  o.env = {"HOPPATH_TEST_KILL_AFTER_SAVE=1"};
  const testing::Result first = testing::run(PROGRESS_RUNNER, args, o);
  ASSERT_EQ(first.signal, SIGKILL) << first.err;
  const PtyRun tty = run_on_pty(PROGRESS_RUNNER, args, 200);
  EXPECT_EQ(tty.status, 1);
  const std::vector<std::string> lines = shown_lines(tty.err);
  ASSERT_FALSE(lines.empty()) << tty.err;
  constexpr uint64_t kTarget = 2097152;
  for (const std::string& line : lines) {
    const std::string head = "hoppath: resumed after tour 1,048,576; ";
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    uint64_t n = 0;
    for (size_t i = head.size(); i < line.size() && line[i] != ' '; ++i) {
      if (line[i] != ',') n = n * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    ASSERT_GT(n, 1048576u) << line;
    ASSERT_LT(n, kTarget) << line;
    const unsigned long long left = (kTarget - n + 2048) / 4096;
    char want[200];
    std::snprintf(want, sizeof want,
                  " tours, 4,096 tours/s, %.1f%% of the target; next report in %llu:%02llu, end in "
                  "%llu:%02llu",
                  100.0 * static_cast<double>(n) / kTarget, left / 60, left % 60, left / 60,
                  left % 60);
    EXPECT_NE(line.find(want), std::string::npos) << line << "\nwanted: ..." << want;
  }
  unlink(file.c_str());
}

TEST(ProgressLine, FitsTheTerminal) {
  // 80 columns where the terminal does not say.
  for (const int columns : {40, 80, 200, 0}) {
    SCOPED_TRACE(columns);
    const PtyRun tty = run_on_pty(PROGRESS_RUNNER, kRun, columns);
    EXPECT_EQ(tty.status, 1);
    const std::vector<std::string> lines = shown_lines(tty.err);
    ASSERT_FALSE(lines.empty()) << tty.err;
    const size_t room = (columns == 0 ? 80 : columns) - 1;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), room) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_NE(line.find("of the target"), std::string::npos) << line;
      EXPECT_NE(line.find("end in"), std::string::npos) << line;
      // The rate where there is room for every field, never in 40 columns.
      if (columns == 200) {
        EXPECT_NE(line.find("tours/s"), std::string::npos) << line;
      } else if (columns == 40) {
        EXPECT_EQ(line.find("tours/s"), std::string::npos) << line;
      }
    }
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
    EXPECT_EQ(tty.err.substr(tty.err.size() - 4), "\r\033[K");
  }
}

}  // namespace
}  // namespace hoppath
