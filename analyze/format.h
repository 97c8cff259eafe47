// Small text helpers shared by the table, CSV and SVG writers.

#ifndef HOPPATH_ANALYZE_FORMAT_H_
#define HOPPATH_ANALYZE_FORMAT_H_

#include <string>

namespace analyze {

// printf into a std::string.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// v with `decimals` digits after the point and a comma between each group
// of three digits before it: Grouped(24688810.66, 1) == "24,688,810.7".
std::string Grouped(double v, int decimals);

}  // namespace analyze

#endif  // HOPPATH_ANALYZE_FORMAT_H_
