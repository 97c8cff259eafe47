/*
 * Formats numbers and breaks text into lines, returning new strings and keeping no state between
 * calls. The number helpers let printf_text do the rounding and then work on its digits as text.
 * Line breaking happens only in the word-list form of wrapped: the plain-text form splits at
 * spaces and calls it, and ranking_text hands it whole groups of tied names as single words.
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
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  // A formatting error gives a negative n, which becomes an empty string.
  std::string out(n > 0 ? n : 0, '\0');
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
    // Counted from the point leftwards: in "24688810.7" end is 8, so commas go before i = 2 and i
    // = 5. The i > begin test keeps "-123456" from becoming "-,123,456".
    if (i > begin && (end - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out + plain.substr(end);
}

std::string probability_text(double p) {
  if (!(p < 1)) return printf_text("%.3g", p);
  // 0.9996 gives "1" at three digits and "0.9996" at four; 0.9999999 still gives "1" at six and
  // falls through.
  for (int digits = 3; digits <= 6; ++digits) {
    std::string text = printf_text("%.*g", digits, p);
    if (text != "1") return text;
  }
  return ">0.999999";
}

std::string wrapped(const std::vector<std::string>& words, size_t width, size_t indent) {
  std::string out, line;
  // Kept apart from line.empty(), because an indented line has characters before its first word.
  bool empty = true;  // the line holds no word yet
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = std::string(indent, ' ');
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

std::string wrapped(const std::string& text, size_t width, size_t indent) {
  std::vector<std::string> words;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    // Two spaces in a row yield an empty word, which the other overload skips.
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return wrapped(words, width, indent);
}

std::string ranking_text(const std::string& head, const std::vector<std::string>& names,
                         const std::vector<int>& places, bool wide) {
  // A place and the names that share it stay on one line where they fit in one, a place and
  // its first name always.
  std::vector<std::string> words = {head};
  for (size_t i = 0; i < names.size();) {
    std::vector<std::string> group = {printf_text("%d. ", places[i]) + names[i]};
    // Moves the outer loop's i past the whole group.
    for (++i; i < names.size() && places[i] == places[i - 1]; ++i) group.push_back("= " + names[i]);
    std::string joined;
    for (const std::string& g : group) joined += (joined.empty() ? "" : " ") + g;
    // The 2 is the indent a continuation line starts with.
    if (wide || joined.size() + 2 <= kColumns) {
      words.push_back(joined);
    } else {
      words.insert(words.end(), group.begin(), group.end());
    }
  }
  if (!wide) return wrapped(words, kColumns, 2);
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line + "\n";
}

std::string first_report_text() {
  // A COUNT runs 64 tours.
  return "hoppath reports first after " + grouped_fixed(static_cast<double>(kToursPerReport), 0) +
         " tours (KT_derivatives = " + grouped_fixed(static_cast<double>(report_count(0)), 0) +
         "), in a run with a COUNT of at least " + std::to_string(kToursPerReport / 64);
}

}  // namespace hoppath
