// The one clock the program times intervals by.
#ifndef HOPPATH_BASE_CLOCK_H_
#define HOPPATH_BASE_CLOCK_H_

namespace hoppath {

// Seconds on the monotonic clock, from a start of its own: for the time between two readings,
// never a date. Async-signal-safe, as clock_gettime is.
double monotonic_seconds();

}  // namespace hoppath

#endif  // HOPPATH_BASE_CLOCK_H_
