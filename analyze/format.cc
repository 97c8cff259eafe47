#include "analyze/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace analyze {

std::string Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? n : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

std::string Grouped(double v, int decimals) {
  const std::string plain = Printf("%.*f", decimals, v);
  size_t begin = (plain[0] == '-') ? 1 : 0;
  size_t end = plain.find('.');
  if (end == std::string::npos) end = plain.size();
  // "inf" and "nan" have no digits to group.
  if (std::strchr("0123456789", plain[begin]) == nullptr) return plain;
  std::string out = plain.substr(0, begin);
  for (size_t i = begin; i < end; ++i) {
    if (i > begin && (end - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out + plain.substr(end);
}

}  // namespace analyze
