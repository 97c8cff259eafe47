// One periodic report of hoppath: a line per hash function, all taken after the same number
// of derivatives. The five of report/names.h come first, in its order; the functions a run
// adds follow them, in the order the run gives.
#ifndef HOPPATH_ANALYZE_REPORT_H_
#define HOPPATH_ANALYZE_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "report/names.h"
#include "report/pairs.h"

namespace hoppath {

struct report_line {
  std::string name;           // the function, without the label's padding
  uint64_t derivatives = 0;   // KT_derivatives: keys hashed so far
  uint64_t slots_at_max = 0;  // how many slots hold max keys
  uint64_t max = 0;           // the largest count in any slot
  uint64_t free = 0;          // slots still empty
  int utilization = 0;        // percent of slots in use
};

struct block {
  uint64_t first_line = 0;  // line number of the block's first line
  std::vector<report_line> lines;
  // The pairs lines of hoppath --pairs, one per report line in its order; empty without them.
  std::vector<pair_count> pairs;
};

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_REPORT_H_
