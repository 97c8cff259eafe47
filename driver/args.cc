/*
 * Turns the start square and the count from text into numbers.
 */
#include "driver/args.h"

#include <cstdlib>

namespace hoppath {

int32_t parse_square(const char* text) {
  if (text[0] == '\0' || text[1] < '1' || text[1] > '8') return 0;
  char file = text[0];
  if (file >= 'a' && file <= 'z') file = static_cast<char>(file - 32);
  if (file < 'A' || file > 'H') return 0;
  // Ranks count down from 8: a8 gives 1, h1 gives 8 + 8 * 7 = 64.
  return (file - 'A' + 1) + 8 * (8 - (text[1] - '0'));
}

uint64_t parse_tours_target(const char* text) {
  return static_cast<uint64_t>(std::strtoll(text, nullptr, 10)) << 6;
}

}  // namespace hoppath
