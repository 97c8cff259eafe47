/*
 * Expands a tour into 64 slots per table; a CRC key 5 with offset 3 gives slot 6.
 */
#include "collisions/hasher.h"

#include "report/names.h"

namespace hoppath {

void slots_of(const tour_hasher& h, const int32_t* squares, uint32_t (*slots)[64]) {
  uint32_t keys[4];
  h.keys(h, squares, slots[0], keys, slots + kFunctions);
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < 64; ++i) slots[f + 1][i] = keys[f] ^ h.offsets[f][i];
  }
}

}  // namespace hoppath
