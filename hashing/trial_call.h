// A user's function called once where it cannot harm the run: a function that crashes, hangs
// or is no function at all would otherwise end a run after its settings were printed, or
// never let it start.
#ifndef HOPPATH_HASHING_TRIAL_CALL_H_
#define HOPPATH_HASHING_TRIAL_CALL_H_

#include <string>

#include "hashing/catalogue.h"

namespace hoppath {

// Calls fn on a fixed 128-byte text of square names in a child process, which has no standard
// input or output and leaves no core, and waits for it up to a second. Empty when it returned;
// otherwise why not, in a few words: "crashed when called: SIGSEGV", "did not return within
// 1 s", ... The child has only the calling thread: a function that waits on another thread
// of the process would be taken for one that hangs.
std::string trial_call(hash_fn fn);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_TRIAL_CALL_H_
