/*
 * Refreshes the tables' statistics with a scan, then prints one line per function from them.
 */
#include "collisions/report.h"

#include <cstdio>

#include "collisions/scan.h"
#include "text/grouped.h"
#include "text/out.h"

namespace hoppath {

void format_report_line(char* line, const char* name, uint64_t derivatives,
                        const slot_table& table) {
  char d[kGroupedSize], at[kGroupedSize], mx[kGroupedSize], fr[kGroupedSize], ut[kGroupedSize];
  // Held in 64 bits because used * 100 can pass 2^32. The shift divides by the table size and
  // rounds down: 2^25 used slots give 50, and one free slot already gives 99.
  const uint64_t used = kSlots - table.free_slots;
  std::snprintf(
      line, kReportLineSize,
      "%-14s: KT_derivatives = %s; %s x MAXcollisionsAtSomeSlots = %s; HASHfreeSLOTS = "
      "%s; HashUtilization = %s%%\n",
      name, grouped_padded(derivatives, d) + 8, grouped_padded(table.slots_at_max, at) + 15,
      grouped_padded(table.max_collisions, mx) + 19, grouped_padded(table.free_slots, fr) + 13,
      grouped_padded(used * 100 >> kHashSizeInBits, ut) + 23);
}

// The first table's layout decides the scan for all, so they must share one. Scanning comes first
// because the lines read the fields it updates.
void report_collisions(uint64_t derivatives) {
  // Plain tables are the literal engine's, scanned in the literal two passes.
  if (tables[0].packed) {
    scan_packed_tables(tables, kFunctions);
  } else {
    scan_slot_tables(tables, kFunctions, kSlots);
  }
  for (int f = 0; f < kFunctions; ++f) {
    char line[kReportLineSize];
    format_report_line(line, function_names[f], derivatives, tables[f]);
    out("%s", line);
  }
  out_flush();
}

}  // namespace hoppath
