// The live progress line: its text, and that it shows only on a terminal and never touches
// standard output.
#include "driver/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs hoppath with stderr on a pseudo-terminal and stdout on a pipe.
struct PtyRun {
  std::string out, err;
  int status = -1;
};

// With a window of `columns` (0: a terminal that does not say).
PtyRun run_on_pty(const std::vector<std::string>& args, int columns = 0) {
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
    std::vector<char*> argv{const_cast<char*>(HOPPATH_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(HOPPATH_BINARY, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  PtyRun r;
  char buf[4096];
  // The pipe first: the program writes little to the terminal, so it cannot block on it.
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) r.out.append(buf, n);
  close(out_pipe[0]);
  while ((n = read(master, buf, sizeof buf)) > 0) r.err.append(buf, n);
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

TEST(ProgressLine, OnATerminalOnlyAndStdoutUnchanged) {
  // Long enough to outlast the half second before the first line: 3,840,000 tours, about
  // 1.5 s on 15 processors; on a terminal wide enough for every field.
  const std::vector<std::string> args = {"a8", "60000"};
  const PtyRun tty = run_on_pty(args, 200);
  const testing::Result plain = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(tty.out, plain.out);
  EXPECT_NE(tty.err.find("tours/s"), std::string::npos) << tty.err;
  EXPECT_NE(tty.err.find("% of the target"), std::string::npos) << tty.err;
  // Erased at the end: the terminal is left on a clean line.
  EXPECT_EQ(tty.err.substr(tty.err.size() - 4), "\r\033[K");
}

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

TEST(ProgressLine, FitsTheTerminal) {
  // 80 columns where the terminal does not say.
  for (const int columns : {40, 80, 200, 0}) {
    SCOPED_TRACE(columns);
    const PtyRun tty = run_on_pty({"a8", "60000"}, columns);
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
    // As long as the run on a terminal, which does show the line.
    execl(HOPPATH_BINARY, HOPPATH_BINARY, "a8", "60000", static_cast<char*>(nullptr));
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

}  // namespace
}  // namespace hoppath
