#include "hashing/crc_derivatives.h"

#include "hashing/crc32_slice8.h"
#include "tour/tour.h"

namespace hoppath {

// Each of these CRCs is affine over GF(2) in the message: with the register started at zero,
// one byte step (crc >> 8) ^ T0[(crc ^ byte) & 0xFF] is linear in the register and the byte
// together, so the register after a 128-byte message is the xor of what each byte alone would
// leave, each advanced through the zero bytes that follow it. The initial value 0xFFFFFFFF
// and the final complement add one constant. Hence
//   crc(text)       = base ^ xor over i of square[i][s_i]
//   crc(derivative) = crc(text) ^ lower[.][i]
// which is one table lookup per square per tour for all four CRCs, and one xor per derivative.
// The values equal crc32_slice8's exactly; the tests hold them to it.

namespace {

uint32_t zero_step(const crc_slice_tables t, uint32_t reg) {
  return (reg >> 8) ^ t[0][reg & 0xFF];
}

uint32_t byte_step(const crc_slice_tables t, uint32_t reg, unsigned char byte) {
  return (reg >> 8) ^ t[0][(reg ^ byte) & 0xFF];
}

}  // namespace

void build_crc_derivative_tables(crc_derivative_tables& out) {
  const uint32_t(*tables[4])[256] = {crc_k1.t, crc_k2.t, crc_c1.t, crc_c2.t};
  for (int f = 0; f < 4; ++f) {
    const auto t = tables[f];
    for (int32_t s = 0; s <= 64; ++s) {
      // Square 0 never stands on a tour; its entries stay zero.
      uint32_t reg = 0;
      if (s != 0) reg = byte_step(t, byte_step(t, 0, name_letter(s)), name_digit(s));
      for (int i = 63; i >= 0; --i) {
        out.square[i][s][f] = reg;
        reg = zero_step(t, zero_step(t, reg));
      }
    }
    // The lowered bit at the last letter, then advanced through the bytes after it.
    uint32_t reg = byte_step(t, 0, kCaseBit);
    for (int n = letter_byte(63) + 1; n < kTextSize; ++n) reg = zero_step(t, reg);
    for (int i = 63; i >= 0; --i) {
      out.lower[f][i] = reg;
      reg = zero_step(t, zero_step(t, reg));
    }
    uint32_t init = 0xFFFFFFFF;
    for (int n = 0; n < kTextSize; ++n) init = zero_step(t, init);
    out.base[f] = ~init;
  }
}

}  // namespace hoppath
