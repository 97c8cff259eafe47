/*
 * Carries one CRC register through a buffer in three stretches, single bytes up to alignment, then
 * eight bytes a step, then the leftover bytes, with four entry points that differ only in the
 * tables they pass.
 */
#include "hashing/crc32_slice8.h"

#include <cstdint>

#include "hashing/load.h"

namespace hoppath {

uint32_t crc32_slice8(const crc_slice_tables t, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFF;
  // Byte steps until the word reads are 4-byte aligned; the value does not depend on it.
  size_t lead = (0 - reinterpret_cast<uintptr_t>(p)) & 3;
  // Two bytes at an address ending in 1 give a lead of 3, cut to 2 here so that the subtraction
  // below cannot wrap.
  if (lead > length) lead = length;
  length -= lead;
  for (; lead != 0; --lead) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  for (size_t n = length / 8; n != 0; --n, p += 8) {
    crc ^= load32(p);
    const uint32_t w1 = load32(p + 4);
    // The register's low byte has seven bytes after it in the step, hence t[7]; the last byte has
    // none, hence t[0].
    crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^ t[4][crc >> 24] ^
          t[3][w1 & 0xFF] ^ t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
  }
  // With 125 bytes left after the lead, 15 steps take 120 and this loop the last 5.
  for (length &= 7; length != 0; --length) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc ^ 0xFFFFFFFF;
}

uint32_t CRC32K1_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_k1.t, data, length);
}
uint32_t CRC32K2_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_k2.t, data, length);
}
uint32_t CRC32C1_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_c1.t, data, length);
}
uint32_t CRC32C2_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_c2.t, data, length);
}

}  // namespace hoppath
