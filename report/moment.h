// When a report is due: each time the derivative count reaches 2^26 * m - 1 (67,108,863,
// 134,217,727, ...), that is every 2^26 derivatives, the first after 2^26 - 1. In tours, the
// report falls on the 63rd derivative of tour 1,048,576 * m.
#ifndef HOPPATH_REPORT_MOMENT_H_
#define HOPPATH_REPORT_MOMENT_H_

#include <cstdint>

#include "report/names.h"

namespace hoppath {

inline bool report_due(uint64_t derivatives) {
  return (derivatives & kSlotMask) == kSlotMask;
}

// How many more derivatives, counted after `derivatives`, bring the next report: 1 .. 2^26.
inline uint64_t derivatives_to_report(uint64_t derivatives) {
  const uint64_t left = kSlotMask - (derivatives & kSlotMask);
  return left == 0 ? kSlots : left;
}

}  // namespace hoppath

#endif  // HOPPATH_REPORT_MOMENT_H_
