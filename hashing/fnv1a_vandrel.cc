/*
 * Runs lane a over the first eight bytes of each 16-byte block and lane b over the last eight,
 * takes the 0 to 15 bytes left in narrower steps, then joins the lanes.
 */
#include "hashing/fnv1a_vandrel.h"

#include "hashing/load.h"

namespace hoppath {

uint32_t FNV1A_Vandrel(const void* data, uint32_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t a = kFnvBasis;
  uint32_t b = kFnvBasis;
  for (uint32_t n = length / 16; n != 0; --n, p += 16) {
    a = fnv_step(a, load32(p), load32(p + 4));
    b = fnv_step(b, load32(p + 8), load32(p + 12));
  }
  // The low four bits of length count the bytes left: 23 leaves 7, taken as 4, 2 and 1.
  if (length & 8) {
    a = (a ^ load32(p)) * kFnvMultiplier;
    b = (b ^ load32(p + 4)) * kFnvMultiplier;
    p += 8;
  }
  if (length & 4) {
    a = (a ^ load16(p)) * kFnvMultiplier;
    b = (b ^ load16(p + 2)) * kFnvMultiplier;
    p += 4;
  }
  if (length & 2) {
    a = (a ^ load16(p)) * kFnvMultiplier;
    p += 2;
  }
  if (length & 1) {
    // The last byte enters sign-extended: 0x80..0xFF become 0xFFFFFF80..0xFFFFFFFF.
    a = (a ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) *
        kFnvMultiplier;
  }
  return fnv_finish(a, b);
}

}  // namespace hoppath
