// Small text helpers shared by the table, summary, CSV and SVG writers.
#ifndef HOPPATH_ANALYZE_FORMAT_H_
#define HOPPATH_ANALYZE_FORMAT_H_

#include <cstddef>
#include <string>
#include <vector>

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

// The default width of what hoppath-analyze prints: a terminal's, unwidened.
constexpr size_t kColumns = 80;

// text (one line, no "\n") broken at spaces into lines of at most `width` characters, each
// ending in "\n", the lines after the first indented by `indent` spaces. A word longer than a
// line is left whole on a line of its own.
std::string wrapped(const std::string& text, size_t width = kColumns, size_t indent = 0);
// The same, of words that may hold spaces, each kept whole.
std::string wrapped(const std::vector<std::string>& words, size_t width, size_t indent);

// "HEAD 1. A = B 3. C": the names in ranked order, each after its place, and after "=" where it
// shares the place before (places as analyze/assess.h gives them). Wrapped to kColumns, the
// lines after the first indented by two, unless `wide`.
std::string ranking_text(const std::string& head, const std::vector<std::string>& names,
                         const std::vector<int>& places, bool wide);

// "hoppath reports first after 1,048,576 tours (KT_derivatives = 67,108,863), in a run with a
// COUNT of at least 16384", from when the reports come (report/moment.h).
std::string first_report_text();

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_FORMAT_H_
