// The human-readable table printed for each report block, and the CSV form printed instead
// under --csv.
#ifndef HOPPATH_ANALYZE_TABLE_H_
#define HOPPATH_ANALYZE_TABLE_H_

#include <string>
#include <vector>

#include "analyze/assess.h"
#include "analyze/report.h"

namespace hoppath {

// a holds one assessment per line of b. By default at most kColumns wide: each function's
// maximum, p(max>=), the z its verdict rests on, which test that is and the verdict; a name
// too long for its column on a line of its own above its row. With `wide`, every column: the
// ideal values and spreads, the free slots' z and, with pairs, the pairs' columns, one row a
// function and its lines as long as they come. A maximum whose field lost digits shows its
// bound, with a line saying so; the ranking below marks ties.
std::string block_table(const block& b, const std::vector<assessment>& a, uint64_t slots,
                        bool wide = false);

// What the columns and verdicts say, printed once before the first table. "\n" included.
std::string legend(bool wide);

// Said once, before the first block without pairs lines where an ideal function leaves fewer
// than kWeakFreeSlots slots free; a is any of its assessments. "\n" included; on one line if
// `wide`, else wrapped to kColumns.
std::string weak_note(const block& b, const assessment& a, uint64_t slots, bool wide = false);

// The header line, "\n" included.
std::string csv_header();

// One line per function. Counts are plain decimal integers; expected_free and sd_free have 3
// decimals, z_free 4 (or inf/-inf), p_max_at_least and expected_at_max are %.6e. Only a
// function's name can hold a comma or a quote, and is then quoted as RFC 4180 says. After
// those: pairs, expected_pairs and sd_pairs (3 decimals), z_pairs (4), p_pairs (%.6e), all
// empty without pairs lines; weak and max_truncated, 1 or 0; decided_by, the test the verdict
// rests on (pairs, free or max). max is the bound where max_truncated. The verdict column keeps
// the words it has always had, so that the scripts that read them go on working: "more even
// than random" there is the table's "too even: structured, not random".
std::string csv_rows(const block& b, const std::vector<assessment>& a);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_TABLE_H_
