// The live progress line: its text, and that it shows only on a terminal and never touches
// standard output.
#include "driver/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/process.h"

namespace hoppath {
namespace {

std::string text(uint64_t tours, uint64_t target, double seconds) {
  char line[200];
  progress_text(line, sizeof line, tours, target, seconds);
  return line;
}

TEST(ProgressText, RatesShareAndTimes) {
  EXPECT_EQ(text(0, 64, 1.0), "");
  EXPECT_EQ(text(524288, 2097152, 2.0),
            "524,288 tours, 262,144 tours/s, 25.0% of the target; next report in 0:02, end in "
            "0:06");
  // No target (0) or one already passed: no share and no end.
  EXPECT_EQ(text(1048576, 0, 4.0), "1,048,576 tours, 262,144 tours/s; next report in 0:04");
  EXPECT_EQ(text(100, 64, 1.0), "100 tours, 100 tours/s; next report in 2:54:45");
}

// Runs hoppath with stderr on a pseudo-terminal and stdout on a pipe.
struct PtyRun {
  std::string out, err;
  int status = -1;
};

PtyRun run_on_pty(const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) std::abort();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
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
  // Long enough to outlast the half second before the first line: 1,280,000 tours, about
  // 2.5 s on 15 processors.
  const std::vector<std::string> args = {"a8", "20000"};
  const PtyRun tty = run_on_pty(args);
  const testing::Result plain = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(tty.out, plain.out);
  EXPECT_NE(tty.err.find("tours/s"), std::string::npos) << tty.err;
  EXPECT_NE(tty.err.find("% of the target"), std::string::npos) << tty.err;
  // Erased at the end: the terminal is left on a clean line.
  EXPECT_EQ(tty.err.substr(tty.err.size() - 4), "\r\033[K");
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
    execl(HOPPATH_BINARY, HOPPATH_BINARY, "a8", "20000", static_cast<char*>(nullptr));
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
