/*
 * Runs a program as a child process and collects its output, exit status or fatal signal. Each
 * runner sets up its channels, forks, closes its own copies of the write ends, then polls until
 * both output streams have ended and only then reaps the child. One runner uses pipes or a file,
 * with optional limits and faults applied between fork and exec; the other gives the child a
 * terminal for stderr and can signal it once a status line has been shown.
 */
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace hoppath::testing {
namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Appends what fd has ready, up to limit bytes; false at end of file.
bool drain(int fd, std::string& to, size_t limit = 65536) {
  char buf[65536];
  const ssize_t n = read(fd, buf, std::min(limit, sizeof buf));
  // An error counts as the end too. On a regular file this is only the present end: a later call
  // goes on from the same offset and finds what was written since.
  if (n <= 0) return false;
  to.append(buf, static_cast<size_t>(n));
  return true;
}

void read_rest(int fd, std::string& to) {
  while (drain(fd, to)) {
  }
}

void set_limit(int resource, size_t bytes) {
  // Soft and hard limit are set alike, so an unprivileged child cannot raise its own limit again.
  const rlimit lim{bytes, bytes};
  setrlimit(resource, &lim);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const Options& o, int out_fd, int err_fd, char* const* argv,
                             char* const* envp) {
  if (o.close_stdout) {
    close(STDOUT_FILENO);
  } else {
    dup2(out_fd, STDOUT_FILENO);
  }
  dup2(err_fd, STDERR_FILENO);
  // An ignored signal stays ignored across exec. A write to a pipe without a reader then fails
  // with EPIPE instead of killing the child.
  signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  // A shell starts a background job with SIGINT and SIGQUIT ignored, and a program keeps what
  // it was started with; the tests' own signals must reach the child however ctest was run.
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  if (o.file_size_limit != 0) {
    // Left at its default, this signal would kill the child at the limit; ignored, it lets the
    // write fail with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    set_limit(RLIMIT_FSIZE, o.file_size_limit);
  }
  if (o.address_space_limit != 0) set_limit(RLIMIT_AS, o.address_space_limit);
  if (o.cpus > 0) {
    cpu_set_t all, first;
    CPU_ZERO(&first);
    if (sched_getaffinity(0, sizeof all, &all) == 0) {
      // Keeps the lowest-numbered processors among those already allowed: with 2, 3, 6 and 7
      // allowed and cpus 2, the child gets 2 and 3. If fewer are allowed than asked for, it keeps
      // them all.
      for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < o.cpus; ++c) {
        if (CPU_ISSET(c, &all)) {
          CPU_SET(c, &first);
          ++kept;
        }
      }
      sched_setaffinity(0, sizeof first, &first);
    }
  }
  execve(argv[0], argv, envp);
  // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from the
  // parent, which would otherwise run or be flushed twice.
  _exit(127);
}

}  // namespace

Result run(const std::string& program, const std::vector<std::string>& args,
           const Options& options) {
  // Both arrays are built before the fork, since allocating memory in the child would not be
  // async-signal-safe. They borrow the strings' storage, which outlives the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // The child's ends are close-on-exec: dup2 gives it the copies it keeps.
  int out[2] = {-1, -1};
  int err[2];
  check(pipe2(err, O_CLOEXEC) == 0);
  int file = -1;  // read back from, if stdout goes to a regular file
  if (!options.stdout_path.empty()) {
    out[1] = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(out[1] >= 0);
    struct stat st;
    check(fstat(out[1], &st) == 0);
    // A second descriptor has its own offset, so reading here does not move the place where the
    // child writes. For a device, file stays -1 and no output is collected.
    if (S_ISREG(st.st_mode)) file = open(options.stdout_path.c_str(), O_RDONLY | O_CLOEXEC);
  } else if (!options.close_stdout) {
    check(pipe2(out, O_CLOEXEC) == 0);
    if (options.slow_nonblocking_reader) {
      check(fcntl(out[1], F_SETPIPE_SZ, 4096) >= 0);
      // The flag belongs to the open pipe end, so the child's copy made by dup2 is non-blocking
      // too, and its writes meet EAGAIN once the small pipe is full.
      check(fcntl(out[1], F_SETFL, O_NONBLOCK) == 0);
    }
  }

  const pid_t pid = fork();
  check(pid >= 0);
  if (pid == 0) exec_child(options, out[1], err[1], argv.data(), envp.data());
  // While the parent held a write end open, the pipe would never report its end and the loop below
  // would not finish.
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  if (options.started) options.started(pid);

  Result r;
  const auto kill_due = [&] {
    return (!options.kill_after.empty() && r.out.find(options.kill_after) != std::string::npos) ||
           (options.kill_when && options.kill_when(r.out));
  };
  int out_pipe = out[0];
  int err_pipe = err[0];
  while (out_pipe >= 0 || err_pipe >= 0) {
    // poll skips negative descriptors and reports no events for them, so a closed or unused stream
    // needs no case of its own.
    pollfd fds[2] = {{out_pipe, POLLIN, 0}, {err_pipe, POLLIN, 0}};
    // A file gives no wake-up when it grows: look at it a few times a second.
    if (poll(fds, 2, file >= 0 ? 20 : -1) < 0) continue;
    if (fds[0].revents != 0) {
      if (!drain(out_pipe, r.out, options.slow_nonblocking_reader ? 1024 : 65536)) {
        close(out_pipe);
        out_pipe = -1;
      } else if (options.slow_nonblocking_reader) {
        usleep(10000);
      }
    }
    if (fds[1].revents != 0 && !drain(err_pipe, r.err)) {
      close(err_pipe);
      err_pipe = -1;
    }
    if (file >= 0) read_rest(file, r.out);
    if (out_pipe >= 0 && !options.close_after.empty() &&
        r.out.find(options.close_after) != std::string::npos) {
      // With the only reader gone, the child's next write to stdout raises SIGPIPE or fails with
      // EPIPE. The loop goes on for stderr.
      close(out_pipe);
      out_pipe = -1;
    }
    if (!r.killed && kill_due()) {
      kill(pid, options.kill_signal);
      r.killed = true;
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (file >= 0) {
    // The child may have written more between the last look and its exit; after waitpid the file
    // holds all of its output.
    read_rest(file, r.out);
    close(file);
  }
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

std::vector<std::string> shown_lines(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = err.find('\r', at)) != std::string::npos) {
    const size_t end = err.find("\033[K", at);
    if (end == std::string::npos) break;
    // Takes the text between a carriage return and the erase sequence, leaving out empty ones:
    // "\rab\033[K\r\033[K" gives just "ab". A line whose erase sequence has not arrived yet is not
    // counted.
    if (end > at + 1) lines.push_back(err.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

PtyRun run_on_pty(const char* program, const std::vector<std::string>& args, int columns, int sig) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) std::abort();
  int master = -1;
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = static_cast<unsigned short>(columns);
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) std::abort();
  if (pid == 0) {
    // forkpty put all three standard streams on the terminal; stdout is moved to the pipe so that
    // the two outputs can be told apart.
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
    // The timeout lets the deadline below be checked even while the child prints nothing.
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
    // A shown line proves that the child is up and reporting before the signal goes out, and sent
    // keeps it to one signal. A child that shows nothing within a minute is killed, which ends the
    // wait. With sig 0 there is no deadline.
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

}  // namespace hoppath::testing
