/*
 * Holds four table-driven CRC-32 functions to fixed answers and to a plain loop that shifts one
 * bit at a time and uses no tables. One constant array pairs each function with its polynomial,
 * tables and expected values. The table builder is checked apart, on a polynomial given in the
 * test.
 */
#include "hashing/crc32_slice8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "tests/fixtures.h"

namespace hoppath {
namespace {

using crc_fn = uint32_t (*)(const void*, uint32_t);

struct Function {
  const char* name;
  uint32_t poly;
  crc_fn fn;
  const uint32_t (*tables)[256];
  uint32_t check;  // of "123456789"
  uint32_t first_derivative;
};

const Function kFunctions[] = {
    {"K1", kPolyK1, CRC32K1_8slice, crc_k1.t, 0xDE79F261, 0xA1E8B5EA},
    {"K2", kPolyK2, CRC32K2_8slice, crc_k2.t, 0x6BC4F277, 0x4E9E12F3},
    {"C1", kPolyC1, CRC32C1_8slice, crc_c1.t, 0xE3069283, 0x2E367B29},
    {"C2", kPolyC2, CRC32C2_8slice, crc_c2.t, 0xAE1FA5B5, 0xDD3C3784},
};

// The definition, one bit at a time.
uint32_t crc_bitwise(uint32_t poly, const unsigned char* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The low bit leaves first; poly is xored in only when that bit is 1.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? poly : 0);
  }
  return ~crc;
}

class Crc32Slice8 : public ::testing::Test {};

TEST_F(Crc32Slice8, CheckValuesAtEveryOffset) {
  for (const Function& f : kFunctions) {
    for (int off = 0; off < 8; ++off) {
      alignas(8) char buf[24];
      std::memcpy(buf + off, "123456789", 9);
      EXPECT_EQ(f.fn(buf + off, 9), f.check) << f.name << " offset " << off;
    }
  }
}

TEST_F(Crc32Slice8, EmptyInputIsZero) {
  // The register starts at all ones and is inverted at the end, so no bytes give 0.
  for (const Function& f : kFunctions) EXPECT_EQ(f.fn("", 0), 0u) << f.name;
}

TEST_F(Crc32Slice8, FirstDerivativeOfTheFirstTour) {
  const std::string d = fixtures::derivative(fixtures::kFirstTourA8, 0);
  for (const Function& f : kFunctions) EXPECT_EQ(f.fn(d.data(), 128), f.first_derivative) << f.name;
}

TEST_F(Crc32Slice8, PolynomialsAreUsedWithoutBitReversal) {
  crc_slice_tables t;
  build_crc_slice_tables(0xBA0DC66B, t);
  // Byte 128 has only its top bit set: seven shifts bring it to bit 0, and the eighth pushes it
  // out and xors the polynomial into zero, so the entry is the polynomial itself.
  EXPECT_EQ(t[0][128], 0xBA0DC66Bu);
}

TEST_F(Crc32Slice8, MatchesBitwiseForRandomLengthsAndAlignments) {
  std::mt19937 rng(7);
  // The highest offset, 15, and the greatest length, 279, end at byte 294.
  alignas(16) unsigned char buf[300];
  for (int trial = 0; trial < 400; ++trial) {
    const size_t off = rng() % 16, len = rng() % 280;
    for (size_t i = 0; i < len; ++i) buf[off + i] = static_cast<unsigned char>(rng());
    for (const Function& f : kFunctions) {
      ASSERT_EQ(crc32_slice8(f.tables, buf + off, len), crc_bitwise(f.poly, buf + off, len))
          << f.name << " len " << len << " off " << off;
    }
  }
}

}  // namespace
}  // namespace hoppath
