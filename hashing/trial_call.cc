#include "hashing/trial_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/clock.h"

namespace hoppath {
namespace {

constexpr double kLimitSeconds = 1;

// In the child: the call and its result, then the end.
[[noreturn]] void call_and_report(hash_fn fn, int result_fd) {
  // A crash is reported by the signal that ends the child: at its default action, without a
  // core file, and without whatever handler the process had set (a sanitizer's, say).
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) signal(sig, SIG_DFL);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  // The squares A8 B8 ... H1 in order: text like every text the run hashes.
  char text[128];
  for (int i = 0; i < 64; ++i) {
    text[2 * i] = static_cast<char>('A' + i % 8);
    text[2 * i + 1] = static_cast<char>('8' - i / 8);
  }
  const uint32_t h = fn(text, sizeof text);
  const ssize_t ignored = write(result_fd, &h, sizeof h);
  (void)ignored;
  _exit(0);
}

std::string signal_name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

}  // namespace

std::string trial_call(hash_fn fn) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::string("could not be tried: ") + std::strerror(errno);
  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    close(fds[0]);
    close(fds[1]);
    return std::string("could not be tried: ") + std::strerror(err);
  }
  if (pid == 0) {
    close(fds[0]);
    call_and_report(fn, fds[1]);
  }
  close(fds[1]);
  uint32_t result;
  size_t got = 0;
  bool late = false;
  const double deadline = monotonic_seconds() + kLimitSeconds;
  while (got < sizeof result) {
    const double left = deadline - monotonic_seconds();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left * 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline, checked above
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child ended without a result
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  if (late) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) return "did not return within 1 s";
  if (got == sizeof result) return "";
  if (WIFSIGNALED(status)) return "crashed when called: " + signal_name(WTERMSIG(status));
  return "ended the process when called, with status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace hoppath
