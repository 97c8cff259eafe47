/*
 * Checks the text forms of 64-bit counts: plain digits in bases 2, 10, 16 and 36, and decimals
 * grouped by commas. The grouped forms are right-aligned in the caller's buffer, so a shorter text
 * is the same buffer read from a later start.
 */
#include "report/grouped.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace hoppath {
namespace {

TEST(ToDigits, WritesEveryBase) {
  // The longest case takes 20 digits and a terminator; 64 binary digits would fit too.
  char buf[70];
  struct Case {
    uint64_t value;
    int base;
    const char* text;
  } cases[] = {
      {0, 10, "0"},  {7, 10, "7"},  {1234567890, 10, "1234567890"},          {255, 16, "ff"},
      {35, 36, "z"}, {5, 2, "101"}, {UINT64_MAX, 10, "18446744073709551615"}};
  for (const Case& c : cases) {
    to_digits(c.value, buf, c.base);
    EXPECT_STREQ(buf, c.text) << c.value << " base " << c.base;
  }
}

TEST(GroupedPadded, FillsAllTwentySixCharacters) {
  char buf[kGroupedSize];
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "00,000,000,000,000,000,000"},
               {7, "00,000,000,000,000,000,007"},
               {67108863, "00,000,000,000,067,108,863"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(grouped_padded(c.value, buf), c.text);
    // Twenty digits and six commas fill indexes 0 to 25, which puts the terminator at 26.
    EXPECT_EQ(buf[26], '\0');
  }
}

// An offset of n leaves the last 26 - n characters: + 19 leaves seven, so 1234567 loses its
// millions digit and reads 234,567.
TEST(GroupedPadded, TailsAreFixedWidth) {
  char buf[kGroupedSize];
  EXPECT_STREQ(grouped_padded(67108863, buf) + 8, "00,000,067,108,863");
  EXPECT_STREQ(grouped_padded(12345678, buf) + 19, "345,678");
  EXPECT_STREQ(grouped_padded(1234567, buf) + 19, "234,567");
  EXPECT_STREQ(grouped_padded(63, buf) + 23, "063");
  EXPECT_STREQ(grouped_padded(24690213, buf) + 13, "0,024,690,213");
  EXPECT_STREQ(grouped_padded(2, buf) + 15, "000,000,002");
}

TEST(GroupedTrimmed, DropsLeadingZeros) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {26, "26"},
               {67108863, "67,108,863"},
               {6400000000, "6,400,000,000"},
               {UINT64_MAX - 63, "18,446,744,073,709,551,552"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) {
    char buf[kGroupedSize];
    const char* text = grouped_trimmed(c.value, buf);
    EXPECT_STREQ(text, c.text);
    // The result points into buf: 1,000 has five characters, so it starts at buf + 21.
    EXPECT_EQ(text + std::string(c.text).size(), buf + 26) << "text must end at index 25";
  }
}

}  // namespace
}  // namespace hoppath
