// Small text helpers shared by the table, summary, CSV and SVG writers.
#ifndef HOPPATH_ANALYZE_FORMAT_H_
#define HOPPATH_ANALYZE_FORMAT_H_

#include <string>

namespace hoppath {

// printf into a std::string.
[[gnu::format(printf, 1, 2)]] std::string printf_text(const char* format, ...);

// v with `decimals` digits after the point and a comma between each group of three digits
// before it: grouped_fixed(24688810.66, 1) == "24,688,810.7".
std::string grouped_fixed(double v, int decimals);

// A probability in three significant digits, with more where fewer would round a value below
// 1 up to "1": 0.9996 is "0.9996", 0.999999 is "0.999999", and anything closer to 1 than
// that is ">0.999999". Only 1 itself reads "1".
std::string probability_text(double p);

// "hoppath reports first after 1,048,576 tours (KT_derivatives = 67,108,863), in a run with a
// COUNT of at least 16384", from when the reports come (report/moment.h).
std::string first_report_text();

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_FORMAT_H_
