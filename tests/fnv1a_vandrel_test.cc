/*
 * Pins FNV1A_Vandrel to fixed 32-bit results for short strings, single bytes and 128-byte tour
 * texts, then checks that equal bytes hash alike from other addresses. The tests share no state
 * and can run in any order.
 */
#include "hashing/fnv1a_vandrel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/fixtures.h"

namespace hoppath {
namespace {

TEST(Fnv1aVandrel, KnownValuesForEveryTailLength) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {{"", 0x219C1A0F},          {"a", 0xF2C79453},
               {"ab", 0x72E0FA74},        {"abc", 0xA335276A},
               {"abcd", 0x04583150},      {"12345678", 0x159ED64D},
               {"123456789", 0x1B1E7C38}, {"0123456789abcdef", 0x83CBFDFC}};
  for (const Case& c : cases) {
    EXPECT_EQ(FNV1A_Vandrel(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.hash)
        << '"' << c.text << '"';
  }
}

TEST(Fnv1aVandrel, LastOddByteIsSignExtended) {
  struct Case {
    unsigned char byte;
    // 0xFF and 0x80 are negative as signed bytes, while 0x7F reads the same signed or unsigned.
    uint32_t hash;
  } cases[] = {{0xFF, 0x3B72E2F8}, {0x80, 0xB2F99BBC}, {0x7F, 0x7431623B}};
  for (const Case& c : cases) EXPECT_EQ(FNV1A_Vandrel(&c.byte, 1), c.hash) << int{c.byte};
}

TEST(Fnv1aVandrel, DerivativesOfTheFirstTour) {
  using fixtures::derivative;
  const char* t = fixtures::kFirstTourA8;
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 0).data(), 128), 0x6CC56805u);
  // The mask keeps the low 26 bits: 0x6CC56805 becomes 0x00C56805, which is 12937221.
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 0).data(), 128) & 0x3FFFFFF, 12937221u);
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 1).data(), 128), 0x7F7897B8u);
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 63).data(), 128), 0xF026D716u);
  // Lower-casing square 33 or square 49 gives different texts with the same full hash, a real
  // collision that must be reproduced.
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 33).data(), 128), 0xF7781FB8u);
  EXPECT_EQ(FNV1A_Vandrel(derivative(t, 49).data(), 128), 0xF7781FB8u);
}

TEST(Fnv1aVandrel, DoesNotDependOnAlignment) {
  alignas(16) unsigned char buf[160];
  for (int i = 0; i < 160; ++i) buf[i] = static_cast<unsigned char>(i * 37 + 11);
  for (uint32_t len = 0; len <= 40; ++len) {
    const uint32_t want = FNV1A_Vandrel(buf, len);
    // The largest offset and length end at byte 55, well inside the 160.
    for (int off = 1; off < 16; ++off) {
      unsigned char moved[160];
      std::memcpy(moved + off, buf, len);
      EXPECT_EQ(FNV1A_Vandrel(moved + off, len), want) << "len " << len << " off " << off;
    }
  }
}

}  // namespace
}  // namespace hoppath
