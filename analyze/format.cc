/*
 * Turns numbers into the text that reports and messages show. Formatting goes through printf_text;
 * grouped_fixed puts commas into its result, and first_report_text builds a sentence from two
 * numbers grouped that way.
 */
#include "analyze/format.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "report/moment.h"

namespace hoppath {

std::string printf_text(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out(n > 0 ? n : 0, '\0');
  // The extra byte is the terminating NUL, which falls on the string's own terminator.
  std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string grouped_fixed(double v, int decimals) {
  const std::string plain = printf_text("%.*f", decimals, v);
  const size_t begin = (plain[0] == '-') ? 1 : 0;
  size_t end = plain.find('.');
  if (end == std::string::npos) end = plain.size();
  // "inf" and "nan" have no digits to group.
  if (std::strchr("0123456789", plain[begin]) == nullptr) return plain;
  std::string out = plain.substr(0, begin);
  for (size_t i = begin; i < end; ++i) {
    // For 1234567, end - i is 6 at the 2 and 3 at the 5, giving 1,234,567; i > begin keeps 123456
    // from starting with a comma.
    if (i > begin && (end - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out + plain.substr(end);
}

std::string probability_text(double p) {
  // Negated so that NaN also returns here.
  if (!(p < 1)) return printf_text("%.3g", p);
  for (int digits = 3; digits <= 6; ++digits) {
    std::string text = printf_text("%.*g", digits, p);
    if (text != "1") return text;
  }
  return ">0.999999";
}

std::string first_report_text() {
  // A COUNT runs 64 tours.
  return "hoppath reports first after " + grouped_fixed(static_cast<double>(kToursPerReport), 0) +
         " tours (KT_derivatives = " + grouped_fixed(static_cast<double>(report_count(0)), 0) +
         "), in a run with a COUNT of at least " + std::to_string(kToursPerReport / 64);
}

}  // namespace hoppath
