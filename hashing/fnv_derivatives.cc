#include "hashing/fnv_derivatives.h"

#include "hashing/fnv1a_vandrel.h"
#include "hashing/load.h"
#include "tour/tour.h"

namespace hoppath {

// Lower-casing the file letter of square i sets bit 5 of byte 2i, which lies in block
// j = i / 8 and in word (2i mod 16) / 4 of that block. Words 0 and 1 of a block feed lane a,
// words 2 and 3 lane b, and the lanes never mix before the finish. So a derivative shares with
// the tour text both lanes up to block j and the untouched lane to the end: only one lane has
// to be run again, from block j on. That is 36 block steps per 8 derivatives instead of 128.
void fnv_derivatives(const char* text, uint32_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t w[32];
  for (int i = 0; i < 32; ++i) w[i] = load32(p + 4 * i);
  // lane[0][j], lane[1][j]: lanes a and b before block j.
  uint32_t lane[2][9];
  lane[0][0] = lane[1][0] = kFnvBasis;
  for (int j = 0; j < 8; ++j) {
    lane[0][j + 1] = fnv_step(lane[0][j], w[4 * j], w[4 * j + 1]);
    lane[1][j + 1] = fnv_step(lane[1][j], w[4 * j + 2], w[4 * j + 3]);
  }
  for (int i = 0; i < 64; ++i) {
    const int byte = letter_byte(i), j = byte / 16, word = (byte % 16) / 4, l = word / 2;
    const uint32_t flip = uint32_t{kCaseBit} << (8 * (byte % 4));
    uint32_t w0 = w[4 * j + 2 * l], w1 = w[4 * j + 2 * l + 1];
    if (word % 2 == 0) {
      w0 ^= flip;
    } else {
      w1 ^= flip;
    }
    uint32_t h = fnv_step(lane[l][j], w0, w1);
    for (int jj = j + 1; jj < 8; ++jj) h = fnv_step(h, w[4 * jj + 2 * l], w[4 * jj + 2 * l + 1]);
    out[i] = l == 0 ? fnv_finish(h, lane[1][8]) : fnv_finish(lane[0][8], h);
  }
}

}  // namespace hoppath
