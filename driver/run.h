// The program: arguments, settings lines, start-up order, the search and the exit status.
#ifndef HOPPATH_DRIVER_RUN_H_
#define HOPPATH_DRIVER_RUN_H_

#include <cstdint>

namespace hoppath {

// An engine walks every tour from the start square, counts its derivatives in the slot
// tables and reports at each report moment. It returns true when the tour target was met
// and false when the search tree was exhausted.
using engine = bool (*)(int32_t start);

// Returns the exit status. Prints everything through the stdout writer.
int run(int argc, char** argv, engine search);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_RUN_H_
