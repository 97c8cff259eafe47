#include "engine/report.h"

#include "base/out.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "report/line.h"

namespace hoppath {

void report_collisions(const tally& t) {
  table_set& tables = *t.tables;
  // Plain tables are the literal engine's, scanned in the literal two passes.
  if (tables[0].packed) {
    scan_packed_tables(tables.table, tables.in_use, tables.count_pairs);
  } else {
    scan_slot_tables(tables.table, tables.in_use, kSlots, tables.count_pairs);
  }
  print_report(*t.out, tables, *t.added, t.derivatives);
}

// The pairs lines follow all the report lines, so that these stay one table as they always
// were, and the pairs lines another beside it.
void print_report(out_writer& out, const table_set& tables, const added_set& added,
                  uint64_t derivatives) {
  char line[kReportLineSize];
  for (int f = 0; f < tables.in_use; ++f) {
    const slot_table& t = tables[f];
    format_report_line(line, table_name(added, f), derivatives,
                       {t.free_slots, t.max_collisions, t.slots_at_max});
    out.print("%s", line);
  }
  if (tables.count_pairs) {
    for (int f = 0; f < tables.in_use; ++f) {
      format_pairs_line(line, table_name(added, f), tables[f].pairs);
      out.print("%s", line);
    }
  }
  out.flush();
}

}  // namespace hoppath
