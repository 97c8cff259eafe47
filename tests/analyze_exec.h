// Runs the hoppath-analyze binary (ANALYZE_BIN) for the end-to-end analyze tests: once to its
// end with files for its streams, or live, on pipes the test writes and reads.
#ifndef HOPPATH_TESTS_ANALYZE_EXEC_H_
#define HOPPATH_TESTS_ANALYZE_EXEC_H_

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hoppath {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct analyzed {
  int status = -1;
  std::string out, err;
};

// The program with args (as a shell reads them) and standard input from the file `in`.
inline analyzed analyze(const std::string& args, const std::string& in = "/dev/null") {
  const std::string base = ::testing::TempDir() + "analyze_io_" + std::to_string(getpid());
  const std::string out = base + ".out", err = base + ".err";
  const std::string cmd =
      std::string(ANALYZE_BIN) + " " + args + " >" + out + " 2>" + err + " <" + in;
  analyzed r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// The program running with its standard input and output on pipes.
struct live {
  pid_t pid = -1;
  int in = -1;   // what the test writes, the program reads
  int out = -1;  // what the program writes, the test reads
  std::string got;

  explicit live(const std::vector<std::string>& args) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      std::vector<char*> argv{const_cast<char*>(ANALYZE_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ANALYZE_BIN, argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in = to_child[1];
    out = from_child[0];
  }

  bool send(const std::string& text) {
    return write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Reads standard output until it holds text; the deadline only keeps a broken build from
  // hanging.
  bool wait_for(const std::string& text) {
    char buf[4096];
    while (got.find(text) == std::string::npos) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Closes the input (or sends sig first, when not 0) and returns the raw wait status.
  int end(int sig = 0) {
    if (sig != 0) kill(pid, sig);
    close(in);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    return status;
  }
};

}  // namespace hoppath

#endif  // HOPPATH_TESTS_ANALYZE_EXEC_H_
