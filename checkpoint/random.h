// Random words for names that no other process or job may happen upon.
#ifndef HOPPATH_CHECKPOINT_RANDOM_H_
#define HOPPATH_CHECKPOINT_RANDOM_H_

#include <cstdint>

namespace hoppath {

// 64 random bits from the kernel; where it has none to give, the time and the process, which
// tell two processes apart as well.
uint64_t random_word();

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_RANDOM_H_
