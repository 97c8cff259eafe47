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

void build_crc_slice_tables(uint32_t polynomial, crc_slice_tables tables);

// Initial value 0xFFFFFFFF and a final complement; any alignment and length.
uint32_t crc32_slice8(const crc_slice_tables tables, const void* data, size_t length);

// The process-wide tables of the four functions, filled by build_crc_tables.
extern crc_slice_tables crc_k1, crc_k2, crc_c1, crc_c2;

// Builds the four sets in the order K1, K2, C1, C2.
void build_crc_tables();

uint32_t CRC32K1_8slice(const void* data, uint32_t length);
uint32_t CRC32K2_8slice(const void* data, uint32_t length);
uint32_t CRC32C1_8slice(const void* data, uint32_t length);
uint32_t CRC32C2_8slice(const void* data, uint32_t length);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_CRC32_SLICE8_H_
