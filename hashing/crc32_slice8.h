// The reflected CRC-32 family, eight bytes a step with eight lookup tables.
#ifndef HOPPATH_HASHING_CRC32_SLICE8_H_
#define HOPPATH_HASHING_CRC32_SLICE8_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

// T0..T7 for one polynomial: T0 is the byte-at-a-time table, and T_t advances a byte through
// t further zero bytes, so eight lookups consume eight bytes at once.
using crc_slice_tables = uint32_t[8][256];

// The four polynomials, in reflected (least significant bit first) form, used as they stand.
constexpr uint32_t kPolyK1 = 0xBA0DC66B;
constexpr uint32_t kPolyK2 = 0x90022004;
constexpr uint32_t kPolyC1 = 0x82F63B78;
constexpr uint32_t kPolyC2 = 0x8F6E37A0;

constexpr void build_crc_slice_tables(uint32_t polynomial, crc_slice_tables tables) {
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

struct crc_slices {
  crc_slice_tables t;
};

constexpr crc_slices slices_of(uint32_t polynomial) {
  crc_slices s{};
  build_crc_slice_tables(polynomial, s.t);
  return s;
}

// Initial value 0xFFFFFFFF and a final complement; any alignment and length.
uint32_t crc32_slice8(const crc_slice_tables tables, const void* data, size_t length);

// The tables of the four functions, built by the compiler: read-only data, ready before main.
inline constexpr crc_slices crc_k1 = slices_of(kPolyK1);
inline constexpr crc_slices crc_k2 = slices_of(kPolyK2);
inline constexpr crc_slices crc_c1 = slices_of(kPolyC1);
inline constexpr crc_slices crc_c2 = slices_of(kPolyC2);

uint32_t CRC32K1_8slice(const void* data, uint32_t length);
uint32_t CRC32K2_8slice(const void* data, uint32_t length);
uint32_t CRC32C1_8slice(const void* data, uint32_t length);
uint32_t CRC32C2_8slice(const void* data, uint32_t length);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_CRC32_SLICE8_H_
