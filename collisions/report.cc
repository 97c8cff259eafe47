#include "collisions/report.h"

#include <cstdio>

#include "text/grouped.h"
#include "text/out.h"

namespace hoppath {

void scan_slot_tables(slot_table* t, int n, size_t slots) {
  for (int f = 0; f < n; ++f) {
    t[f].free_slots = 0;
    t[f].slots_at_max = 0;
  }
  for (size_t i = 0; i < slots; i += 4) {
    for (int f = 0; f < n; ++f) {
      for (size_t j = i; j < i + 4; ++j) {
        const uint32_t v = t[f].slots[j];
        if (v == 0) {
          ++t[f].free_slots;
        } else if (v > t[f].max_collisions) {
          t[f].max_collisions = v;
        }
      }
    }
  }
  for (size_t i = 0; i < slots; i += 4) {
    for (int f = 0; f < n; ++f) {
      for (size_t j = i; j < i + 4; ++j) t[f].slots_at_max += t[f].slots[j] == t[f].max_collisions;
    }
  }
}

void format_report_line(char* line, const char* name, uint64_t derivatives,
                        const slot_table& table) {
  char d[kGroupedSize], at[kGroupedSize], mx[kGroupedSize], fr[kGroupedSize], ut[kGroupedSize];
  const uint64_t used = kSlots - table.free_slots;
  std::snprintf(
      line, kReportLineSize,
      "%-14s: KT_derivatives = %s; %s x MAXcollisionsAtSomeSlots = %s; HASHfreeSLOTS = "
      "%s; HashUtilization = %s%%\n",
      name, grouped_padded(derivatives, d) + 8, grouped_padded(table.slots_at_max, at) + 15,
      grouped_padded(table.max_collisions, mx) + 19, grouped_padded(table.free_slots, fr) + 13,
      grouped_padded(used * 100 >> kHashSizeInBits, ut) + 23);
}

void report_collisions(uint64_t derivatives) {
  scan_slot_tables(tables, kFunctions, kSlots);
  for (int f = 0; f < kFunctions; ++f) {
    char line[kReportLineSize];
    format_report_line(line, function_names[f], derivatives, tables[f]);
    out("%s", line);
  }
  out_flush();
}

}  // namespace hoppath
