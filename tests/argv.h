// An argument list as a main receives it, for the parse's tests.
#ifndef HOPPATH_TESTS_ARGV_H_
#define HOPPATH_TESTS_ARGV_H_

#include <string>
#include <utility>
#include <vector>

namespace hoppath::testing {

// argv[0] "hoppath", then the words, then the null pointer that ends argv.
struct Args {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit Args(std::vector<std::string> w) : words(std::move(w)) {
    argv.push_back(const_cast<char*>("hoppath"));
    for (std::string& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(argv.size()) - 1; }
};

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_ARGV_H_
