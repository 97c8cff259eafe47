// The note on standard error for a COUNT that is not a plain decimal number. Expected texts
// are written by hand from strtoll's base-10 rules and the wrap of COUNT x 64 in 64 bits.
#include "driver/count_note.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace hoppath {
namespace {

constexpr char kForever[] =
    " is never met: the run walks every tour from the square, which does not end in a lifetime";

TEST(CountNote, PlainDecimalsSayNothing) {
  // 2^58 - 1 is the largest count whose x 64 does not wrap.
  for (const char* text : {"0", "1", "16384", "0016384", "288230376151711743"}) {
    EXPECT_EQ(count_note(parse_count(text)), "") << text;
  }
}

TEST(CountNote, HowEachOtherCountIsRead) {
  const std::pair<const char*, std::string> cases[] = {
      {"0x10", std::string("COUNT \"0x10\" is read as 0, the number before \"x10\"; a target "
                           "of 0") +
                   kForever},
      {"abc", std::string("COUNT \"abc\" has no digits: read as 0; a target of 0") + kForever},
      {"", std::string("COUNT \"\" has no digits: read as 0; a target of 0") + kForever},
      {"12abc",
       "COUNT \"12abc\" is read as 12, the number before \"abc\"; the run stops after "
       "768 tours"},
      {" 7", "COUNT \" 7\" is read as 7; the run stops after 448 tours"},
      {"+5", "COUNT \"+5\" is read as 5; the run stops after 320 tours"},
      // -64 modulo 2^64.
      {"-1",
       "COUNT \"-1\" is read as -1; times 64 it wraps to a target of "
       "18,446,744,073,709,551,552 tours, which does not end in a lifetime"},
      {"-1000x",
       "COUNT \"-1000x\" is read as -1,000, the number before \"x\"; times 64 it "
       "wraps to a target of 18,446,744,073,709,487,616 tours, which does not end in "
       "a lifetime"},
      // strtoll stops at 2^63 - 1, which times 64 is 2^64 - 64.
      {"99999999999999999999",
       "COUNT \"99999999999999999999\" is beyond a 64-bit count: read as "
       "9,223,372,036,854,775,807; times 64 it wraps to a target of "
       "18,446,744,073,709,551,552 tours, which does not end in a lifetime"},
      // 2^58 times 64 is 2^64: 0.
      {"288230376151711744", std::string("COUNT \"288230376151711744\" is read as "
                                         "288,230,376,151,711,744; times 64 it wraps to 0, a "
                                         "target that") +
                                 kForever},
      {"288230376151711745",
       "COUNT \"288230376151711745\" is read as 288,230,376,151,711,745; "
       "times 64 it wraps to a target of 64 tours"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(count_note(parse_count(text)), want) << text;
}

}  // namespace
}  // namespace hoppath
