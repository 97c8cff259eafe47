// When a report is due: each time the derivative count reaches 2^26 * m - 1 (67,108,863,
// 134,217,727, ...), that is every 2^26 derivatives, the first after 2^26 - 1. In tours, the
// report falls on the 63rd derivative of tour 1,048,576 * m.
//
// Report intervals are numbered from 0: interval m holds the derivatives that report m + 1
// is the first to see. With derivatives counted from 1, derivative c is in interval c >> 26.
#ifndef HOPPATH_REPORT_MOMENT_H_
#define HOPPATH_REPORT_MOMENT_H_

#include <cstdint>

#include "report/names.h"

namespace hoppath {

// A tour's derivatives, and the tours between two reports.
constexpr uint64_t kTourDerivatives = 64;
constexpr uint64_t kToursPerReport = kSlots / kTourDerivatives;

inline bool report_due(uint64_t derivatives) {
  return (derivatives & kSlotMask) == kSlotMask;
}

// How many more derivatives, counted after `derivatives`, bring the next report: 1 .. 2^26.
inline uint64_t derivatives_to_report(uint64_t derivatives) {
  const uint64_t left = kSlotMask - (derivatives & kSlotMask);
  return left == 0 ? kSlots : left;
}

// The interval of the derivative counted as number `count` (from 1).
inline uint64_t interval_of(uint64_t count) {
  return count >> kHashSizeInBits;
}

// The reports that come within the first `tours` tours (from 1): one with the 63rd derivative
// of every tour whose number is a multiple of kToursPerReport.
inline uint64_t reports_within(uint64_t tours) {
  return tours / kToursPerReport;
}

// The derivative count at which interval m's report comes.
inline uint64_t report_count(uint64_t m) {
  return ((m + 1) << kHashSizeInBits) - 1;
}

}  // namespace hoppath

#endif  // HOPPATH_REPORT_MOMENT_H_
