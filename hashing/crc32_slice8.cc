#include "hashing/crc32_slice8.h"

#include <cstdint>

#include "hashing/load.h"

namespace hoppath {

// Tables computed once, by build_crc_tables before any thread starts; read only after that.
crc_slice_tables crc_k1, crc_k2, crc_c1, crc_c2;

void build_crc_slice_tables(uint32_t polynomial, crc_slice_tables tables) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? polynomial : 0);
    tables[0][i] = r;
  }
  for (int t = 1; t < 8; ++t) {
    for (int i = 0; i < 256; ++i) {
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    }
  }
}

uint32_t crc32_slice8(const crc_slice_tables t, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFF;
  // Byte steps until the word reads are 4-byte aligned; the value does not depend on it.
  size_t lead = (0 - reinterpret_cast<uintptr_t>(p)) & 3;
  if (lead > length) lead = length;
  length -= lead;
  for (; lead != 0; --lead) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  for (size_t n = length / 8; n != 0; --n, p += 8) {
    crc ^= load32(p);
    const uint32_t w1 = load32(p + 4);
    crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^ t[4][crc >> 24] ^
          t[3][w1 & 0xFF] ^ t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
  }
  for (length &= 7; length != 0; --length) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc ^ 0xFFFFFFFF;
}

void build_crc_tables() {
  build_crc_slice_tables(kPolyK1, crc_k1);
  build_crc_slice_tables(kPolyK2, crc_k2);
  build_crc_slice_tables(kPolyC1, crc_c1);
  build_crc_slice_tables(kPolyC2, crc_c2);
}

uint32_t CRC32K1_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_k1, data, length);
}
uint32_t CRC32K2_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_k2, data, length);
}
uint32_t CRC32C1_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_c1, data, length);
}
uint32_t CRC32C2_8slice(const void* data, uint32_t length) {
  return crc32_slice8(crc_c2, data, length);
}

}  // namespace hoppath
