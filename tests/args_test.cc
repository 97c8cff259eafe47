/*
 * Checks how the two arguments are read: parse_square turns a square's name into 1 to 64, or 0 for
 * a bad one, and parse_tours_target gives 64 times the count, modulo 2^64.
 */
#include "driver/args.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hoppath {
namespace {

TEST(ParseSquare, NamesAndNumbers) {
  // Squares are numbered along each rank from a8, so b4 is (8 - 4) * 8 + 2 = 34. Characters after
  // the second are ignored.
  struct Case {
    const char* text;
    int32_t square;
  } cases[] = {{"a8", 1},  {"A8", 1},  {"h8", 8},  {"a7", 9},  {"A1", 57},
               {"h1", 64}, {"H1", 64}, {"d4", 36}, {"a8x", 1}, {"b4junk", 34}};
  for (const Case& c : cases) EXPECT_EQ(parse_square(c.text), c.square) << c.text;
}

TEST(ParseSquare, RejectsBadSquares) {
  for (const char* text : {"i1", "a9", "a0", "8a", "a", "", "I1", "@1", "`1", "aa", "j8", "h"}) {
    EXPECT_EQ(parse_square(text), 0) << '"' << text << '"';
  }
}

// A count past the top clamps to 2^63 - 1, which times 64 wraps to 2^64 - 64, the same target as
// -1.
TEST(ParseToursTarget, FollowsStrtollAndWraps) {
  struct Case {
    const char* text;
    uint64_t target;
  } cases[] = {
      {"1", 64},
      {"100000000", 6400000000},
      {"16384", 1048576},
      {"12abc", 768},
      {"  +7", 448},
      {"\t\n 3", 192},
      {"0x10", 0},
      {"abc", 0},
      {"", 0},
      {"0", 0},
      {"-1", UINT64_MAX - 63},
      {"9223372036854775807", UINT64_MAX - 63},
      {"9223372036854775808", UINT64_MAX - 63},
      {"99999999999999999999999", UINT64_MAX - 63},
      {"288230376151711744", 0},  // 2^58: the shift wraps to 0
      {"288230376151711745", 64},
      {"-9223372036854775808", 0},
      {"-99999999999999999999", 0},
      {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tours_target(c.text), c.target) << c.text;
}

}  // namespace
}  // namespace hoppath
