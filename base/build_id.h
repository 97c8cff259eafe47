// Which build of a loaded program or library is running, from its ELF notes.
#ifndef HOPPATH_BASE_BUILD_ID_H_
#define HOPPATH_BASE_BUILD_ID_H_

#include <string>

namespace hoppath {

struct loaded_object {
  std::string file;      // as the dynamic loader names it; empty for the main program
  std::string build_id;  // the GNU build ID in hexadecimal; empty when it has none
};

// The object (the program or a shared library) whose code holds `address`. Where nothing
// loaded holds it, both fields are empty.
loaded_object object_holding(const void* address);

}  // namespace hoppath

#endif  // HOPPATH_BASE_BUILD_ID_H_
