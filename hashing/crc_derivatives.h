// The four CRCs of a tour's text and of its 64 derivatives, from the squares alone.
#ifndef HOPPATH_HASHING_CRC_DERIVATIVES_H_
#define HOPPATH_HASHING_CRC_DERIVATIVES_H_

#include <cstdint>

namespace hoppath {

// K1, K2, C1, C2 side by side.
typedef uint32_t crc4 __attribute__((vector_size(16)));

struct crc_derivative_tables {
  crc4 square[64][65];    // [i][s]: the text's part from square s standing at position i
  uint32_t lower[4][64];  // [f][i]: what lower-casing the file letter of square i adds
  crc4 base;              // the part from the initial value and the final complement
};

// Fills t from the slice tables.
void build_crc_derivative_tables(crc_derivative_tables& t);

// The four CRCs of the 128-byte text of squares[0..63].
inline crc4 crc_tour(const crc_derivative_tables& t, const int32_t* squares) {
  crc4 c = t.base;
  for (int i = 0; i < 64; ++i) c ^= t.square[i][squares[i]];
  return c;
}

}  // namespace hoppath

#endif  // HOPPATH_HASHING_CRC_DERIVATIVES_H_
