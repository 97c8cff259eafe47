// Decimal text of unsigned 64-bit counts with a comma between groups of three digits.
#ifndef HOPPATH_REPORT_GROUPED_H_
#define HOPPATH_REPORT_GROUPED_H_

#include <cstdint>
#include <string>

namespace hoppath {

// Buffers passed to grouped_padded and grouped_trimmed hold 27 bytes: the text always ends at
// index 25 and a NUL stands at index 26, so a caller can print a fixed-width tail of the padded
// form by starting at index 26 - width.
constexpr int kGroupedSize = 27;

// Writes the digits of value in base 2..36, most significant first, then a NUL. Zero gives "0".
void to_digits(uint64_t value, char* out, int base);

// "00,000,000,000,000,000,000" style: 20 digits and 6 commas. Returns buf.
char* grouped_padded(uint64_t value, char* buf);

// "1,000" style, without leading zeros. Returns the first character of the text inside buf.
char* grouped_trimmed(uint64_t value, char* buf);

// The same as a string, for messages.
std::string grouped(uint64_t value);

}  // namespace hoppath

#endif  // HOPPATH_REPORT_GROUPED_H_
