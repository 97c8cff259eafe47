/*
 * Converts pair counts to decimal text and back, digit by digit in 128-bit arithmetic.
 */
#include "report/pairs.h"

#include <cstddef>

namespace hoppath {

char* pair_text(pair_count v, bool grouped, char* buf) {
  char rev[kPairTextSize];
  int n = 0, digits = 0;
  do {
    // Digits come lowest first, so the comma goes in before the 4th, 7th and so on: 1234 is built
    // as "432,1" and then reversed.
    if (grouped && digits > 0 && digits % 3 == 0) rev[n++] = ',';
    rev[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    ++digits;
    v /= 10;
  } while (v != 0);
  for (int i = 0; i < n; ++i) buf[i] = rev[n - 1 - i];
  buf[n] = '\0';
  return buf;
}

bool parse_pair_text(const char* text, size_t length, bool grouped, pair_count* v) {
  if (length == 0) return false;
  constexpr pair_count kMax = ~pair_count{0};
  pair_count r = 0;
  // With commas, the first group has 1 to 3 digits and every later one exactly 3.
  size_t first_group = length;
  if (grouped) {
    // Each later group takes 4 characters with its comma, so "12,345" (6) has a first group of 2,
    // and a multiple of 4 cannot be well formed.
    first_group = length % 4 == 0 ? 0 : length % 4;
    if (first_group == 0) return false;
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const bool comma_due = grouped && i >= first_group && (i - first_group) % 4 == 0;
    if (comma_due) {
      if (c != ',') return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, since r * 10 + d would wrap silently. *v is written only on
    // success.
    if (r > (kMax - d) / 10) return false;
    r = r * 10 + d;
  }
  *v = r;
  return true;
}

}  // namespace hoppath
