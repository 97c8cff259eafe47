// The human-readable table printed for each report block, and the CSV form printed instead
// under --csv.
#ifndef HOPPATH_ANALYZE_TABLE_H_
#define HOPPATH_ANALYZE_TABLE_H_

#include <string>
#include <vector>

#include "analyze/assess.h"
#include "analyze/report.h"

namespace hoppath {

// a holds one assessment per line of b.
std::string block_table(const block& b, const std::vector<assessment>& a, uint64_t slots);

// The header line, "\n" included.
std::string csv_header();

// One line per function. Counts are plain decimal integers; expected_free and sd_free have 3
// decimals, z_free 4 (or inf/-inf), p_max_at_least and expected_at_max are %.6e. Only a
// function's name can hold a comma or a quote, and is then quoted as RFC 4180 says.
std::string csv_rows(const block& b, const std::vector<assessment>& a);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_TABLE_H_
