// The collision report: per hash function, the deepest pile-up, how many slots share it,
// how many slots are still empty and the share of slots in use.
#ifndef HOPPATH_COLLISIONS_REPORT_H_
#define HOPPATH_COLLISIONS_REPORT_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

// The derivative counts at which a report is due: 2^26 * m - 1.
inline bool report_due(uint64_t derivatives) {
  return (derivatives & kSlotMask) == kSlotMask;
}

constexpr size_t kReportLineSize = 256;

// Formats one report line (with its newline) into line, which holds kReportLineSize bytes.
void format_report_line(char* line, const char* name, uint64_t derivatives,
                        const slot_table& table);

// Scans the five tables and prints the five lines as one block.
void report_collisions(uint64_t derivatives);

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_REPORT_H_
