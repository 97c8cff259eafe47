#include "report/grouped.h"

#include <cstring>

namespace hoppath {

void to_digits(uint64_t value, char* out, int base) {
  char rev[64];
  int n = 0;
  do {
    const int d = static_cast<int>(value % static_cast<uint64_t>(base));
    rev[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    value /= static_cast<uint64_t>(base);
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  out[n] = '\0';
}

// Both forms first write the plain digits at the start of buf and then rewrite buf from
// index 25 downwards. At most 20 digits are read from indices 0..19 while the write position
// starts at 25 and falls at least as fast as the read position, so no digit is overwritten
// before it has been read.

char* grouped_padded(uint64_t value, char* buf) {
  to_digits(value, buf, 10);
  int src = static_cast<int>(std::strlen(buf)) - 1;
  int placed = 0;
  for (int dst = 25; dst >= 0; --dst) {
    if (placed == 3) {
      buf[dst] = ',';
      placed = 0;
      continue;
    }
    buf[dst] = src >= 0 ? buf[src--] : '0';
    ++placed;
  }
  buf[26] = '\0';
  return buf;
}

char* grouped_trimmed(uint64_t value, char* buf) {
  to_digits(value, buf, 10);
  int src = static_cast<int>(std::strlen(buf)) - 1;
  int dst = 25;
  int placed = 0;
  while (true) {
    buf[dst] = buf[src--];
    if (src < 0) break;
    --dst;
    if (++placed == 3) {
      buf[dst--] = ',';
      placed = 0;
    }
  }
  buf[26] = '\0';
  return buf + dst;
}

std::string grouped(uint64_t value) {
  char buf[kGroupedSize];
  return grouped_trimmed(value, buf);
}

}  // namespace hoppath
