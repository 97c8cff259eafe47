/*
 * Joins whole seconds and nanoseconds into one double: 2 and 500000000 give 2.5.
 */
#include "base/clock.h"

#include <ctime>

namespace hoppath {

double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace hoppath
