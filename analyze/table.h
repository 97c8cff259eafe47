// The human-readable table printed for each report block, and the CSV form
// printed instead under --csv.

#ifndef HOPPATH_ANALYZE_TABLE_H_
#define HOPPATH_ANALYZE_TABLE_H_

#include <string>

#include "analyze/assess.h"
#include "analyze/report.h"

namespace analyze {

std::string Table(const Block& block, const Assessments& a, uint64_t slots);

// The header line, "\n" included.
std::string CsvHeader();

// One line per function. Counts are plain decimal integers; expected_free
// and sd_free have 3 decimals, z_free 4 (or inf/-inf), p_max_at_least and
// expected_at_max are %.6e. No field ever holds a comma or a quote.
std::string CsvRows(const Block& block, const Assessments& a);

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_TABLE_H_
