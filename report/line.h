// The report line: one function's statistics in fixed-width tails of the grouped form.
#ifndef HOPPATH_REPORT_LINE_H_
#define HOPPATH_REPORT_LINE_H_

#include <cstddef>
#include <cstdint>

#include "report/pairs.h"

namespace hoppath {

// What a report says of one table.
struct table_stats {
  uint32_t free_slots;      // slots at 0
  uint32_t max_collisions;  // the largest counter any report has seen
  uint32_t slots_at_max;    // slots equal to max_collisions
};

constexpr size_t kReportLineSize = 256;

// Formats one report line (with its newline) into line, which holds kReportLineSize bytes.
void format_report_line(char* line, const char* name, uint64_t derivatives,
                        const table_stats& stats);

// The field of the pairs line, which hoppath --pairs prints for each function after the
// block's report lines.
constexpr const char* kPairsField = "CollidingPairs";

// Formats one pairs line, "FNV1A_Vandrel : CollidingPairs = 33,554,431\n", the count in full.
void format_pairs_line(char* line, const char* name, pair_count pairs);

}  // namespace hoppath

#endif  // HOPPATH_REPORT_LINE_H_
