// The two command-line arguments: the start square and the count.
#ifndef HOPPATH_DRIVER_ARGS_H_
#define HOPPATH_DRIVER_ARGS_H_

#include <cstdint>

namespace hoppath {

// "a8", "A8", "h1", ...: the square number 1..64, or 0 for anything else. Characters after
// the second are ignored.
int32_t parse_square(const char* text);

// The count read with strtoll's base-10 rules (blanks, sign, digits up to the first
// non-digit, 0 without digits, clamped to the 64-bit limits), times 64 with two's complement
// wrap-around. 0 is a target that is never met.
uint64_t parse_tours_target(const char* text);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_ARGS_H_
