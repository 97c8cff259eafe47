// Runs a program the way a user's shell would, and captures what it writes to stdout and
// stderr.
#ifndef HOPPATH_TESTS_PROCESS_H_
#define HOPPATH_TESTS_PROCESS_H_

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hoppath::testing {

struct Options {
  size_t address_space_limit = 0;  // RLIMIT_AS in bytes, as `ulimit -v`; 0 for none
  std::string kill_after;          // kill the child once stdout contains this text
  // Kill the child once this holds for stdout so far; checked with kill_after.
  std::function<bool(const std::string& out)> kill_when;
  int kill_signal = SIGKILL;  // what kill_after and kill_when send

  // Where stdout goes. By default a pipe read to its end. With stdout_path, that file
  // (created or truncated; a device such as /dev/full works too), read back while the child
  // runs if it is a regular file. With close_stdout, nowhere: the child starts with
  // descriptor 1 closed, as `>&-`.
  std::string stdout_path;
  bool close_stdout = false;
  // Close the read end of the stdout pipe once stdout contains this text, as a reader that
  // quits early.
  std::string close_after;
  // Make stdout a one-page pipe in non-blocking mode and read it a kilobyte every 10 ms: a
  // reader that lags, as a program sees it whose stdout was left non-blocking by its parent.
  bool slow_nonblocking_reader = false;

  bool ignore_sigpipe = false;   // start with SIGPIPE ignored; otherwise at its default
  size_t file_size_limit = 0;    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; 0 for none
  std::vector<std::string> env;  // NAME=VALUE entries added to the environment
  int cpus = 0;  // run on the first N processors this process may use, as `taskset`; 0: all
  std::function<void(pid_t)> started;  // told the child's process id as soon as it is forked
};

struct Result {
  std::string out;  // stdout as far as it was read (pipe) or as the file holds it at the end
  std::string err;
  int status = -1;      // exit status, or -1 if the child did not exit
  int signal = 0;       // the signal that ended it, if any
  bool killed = false;  // ended by kill_after or kill_when
};

Result run(const std::string& program, const std::vector<std::string>& args,
           const Options& options = {});

// A program run with stderr on a pseudo-terminal and stdout on a pipe.
struct PtyRun {
  std::string out, err;
  int status = -1;  // exit status, -1 if it did not exit
  int signal = 0;   // the signal that ended it
};

// The lines a run left on the terminal, each as it was shown.
std::vector<std::string> shown_lines(const std::string& err);

// With a window of `columns` (0: a terminal that does not say). With `sig`, that signal is sent
// once a line has been shown (and SIGKILL if none is within a minute).
PtyRun run_on_pty(const char* program, const std::vector<std::string>& args, int columns = 0,
                  int sig = 0);

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_PROCESS_H_
