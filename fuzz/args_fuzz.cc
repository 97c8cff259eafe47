// parse_square and parse_tours_target against plain models of their rules, on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/args.h"

namespace {

int index_in(const char* set, char c) {
  for (int i = 0; set[i] != '\0'; ++i) {
    if (set[i] == c) return i;
  }
  return -1;
}

// Second character '1'..'8', first 'A'..'H' after folding a-z to A-Z; the rest ignored.
int32_t model_square(const char* text) {
  if (std::strlen(text) < 2) return 0;
  const int file = index_in("ABCDEFGHabcdefgh", text[0]);
  const int rank = index_in("87654321", text[1]);
  if (file < 0 || rank < 0) return 0;
  return 8 * rank + file % 8 + 1;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtoll base 10 in the C locale, then times 64 modulo 2^64.
uint64_t model_target(const char* text) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The magnitude, held at 2^63 once it passes it: that is enough to clamp either way.
  constexpr uint64_t kCap = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    magnitude = magnitude > (kCap - digit) / 10 ? kCap : magnitude * 10 + digit;
  }
  int64_t value;
  if (negative) {
    value =
        magnitude == kCap ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  } else {
    value =
        magnitude == kCap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
  }
  return static_cast<uint64_t>(value) * 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the terminating NUL is an overflow.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  if (hoppath::parse_square(text.data()) != model_square(text.data())) std::abort();
  if (hoppath::parse_tours_target(text.data()) != model_target(text.data())) std::abort();
  return 0;
}
