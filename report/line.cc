/*
 * Formats a function's counts as text lines, turning each number into text in a local buffer
 * before snprintf joins them.
 */
#include "report/line.h"

#include <cstdio>

#include "report/grouped.h"
#include "report/names.h"

namespace hoppath {

void format_report_line(char* line, const char* name, uint64_t derivatives,
                        const table_stats& stats) {
  // Each number needs its own buffer: snprintf reads them only after all the grouped_padded calls
  // have run.
  char d[kGroupedSize], at[kGroupedSize], mx[kGroupedSize], fr[kGroupedSize], ut[kGroupedSize];
  const uint64_t used = kSlots - stats.free_slots;
  // Skipping i characters leaves a tail of 26 - i, so + 23 keeps three digits. The percentage is
  // rounded down: 33,554,432 used slots give 50, printed as 050.
  std::snprintf(line, kReportLineSize,
                "%-*s: KT_derivatives = %s; %s x MAXcollisionsAtSomeSlots = %s; HASHfreeSLOTS = "
                "%s; HashUtilization = %s%%\n",
                kLabelWidth, name, grouped_padded(derivatives, d) + 8,
                grouped_padded(stats.slots_at_max, at) + 15,
                grouped_padded(stats.max_collisions, mx) + 19,
                grouped_padded(stats.free_slots, fr) + 13,
                grouped_padded(used * 100 >> kHashSizeInBits, ut) + 23);
}

void format_pairs_line(char* line, const char* name, pair_count pairs) {
  char text[kPairTextSize];
  std::snprintf(line, kReportLineSize, "%-*s: %s = %s\n", kLabelWidth, name, kPairsField,
                pair_text(pairs, true, text));
}

}  // namespace hoppath
