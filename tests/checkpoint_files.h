// The files beside a checkpoint, for tests that check what a run leaves behind.
#ifndef HOPPATH_TESTS_CHECKPOINT_FILES_H_
#define HOPPATH_TESTS_CHECKPOINT_FILES_H_

#include <glob.h>

#include <string>
#include <vector>

namespace hoppath::testing {

// The temporary files of saves to path: FILE.tmp. and six letters or digits, as mkstemp
// makes them.
inline std::vector<std::string> temps_of(const std::string& path) {
  glob_t g;
  std::vector<std::string> found;
  if (glob((path + ".tmp.??????").c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) found.push_back(g.gl_pathv[i]);
  }
  globfree(&g);
  return found;
}

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_CHECKPOINT_FILES_H_
