// Runs a program the way a user's shell would, and captures what it writes to stdout.
#ifndef HOPPATH_TESTS_PROCESS_H_
#define HOPPATH_TESTS_PROCESS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace hoppath::testing {

struct Options {
  size_t address_space_limit = 0;  // RLIMIT_AS in bytes, as `ulimit -v`; 0 for none
  std::string kill_after;          // kill the child once stdout contains this text
};

struct Result {
  std::string out;
  int status = -1;      // exit status, or -1 if the child did not exit
  int signal = 0;       // the signal that ended it, if any
  bool killed = false;  // ended by kill_after
};

Result run(const std::string& program, const std::vector<std::string>& args,
           const Options& options = {});

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_PROCESS_H_
