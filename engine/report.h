// The collision report: the tables scanned and one line per function, as one block.
#ifndef HOPPATH_ENGINE_REPORT_H_
#define HOPPATH_ENGINE_REPORT_H_

#include <cstdint>

namespace hoppath {

struct table_set;

// Scans the tables, which must hold exactly the first `derivatives` derivatives, and prints
// the report block.
void report_collisions(table_set& tables, uint64_t derivatives);

// Prints the report block from the statistics the tables hold now (an engine that scans them
// its own way sets them first).
void print_report(const table_set& tables, uint64_t derivatives);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_REPORT_H_
