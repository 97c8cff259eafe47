// The collision report: the tables scanned and one line per function, as one block.
#ifndef HOPPATH_ENGINE_REPORT_H_
#define HOPPATH_ENGINE_REPORT_H_

#include <cstdint>

namespace hoppath {

class out_writer;
struct added_set;
struct table_set;
struct tally;

// Scans t's tables, which must hold exactly its first t.derivatives derivatives, and prints
// the report block to t's output.
void report_collisions(const tally& t);

// Prints the report block from the statistics the tables hold now (an engine that scans them
// its own way sets them first), with the names of the added functions.
void print_report(out_writer& out, const table_set& tables, const added_set& added,
                  uint64_t derivatives);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_REPORT_H_
