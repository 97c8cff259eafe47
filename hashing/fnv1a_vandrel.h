// FNV1A_Vandrel: an FNV-1a-style 32-bit hash that takes 16 bytes a step in two lanes.
#ifndef HOPPATH_HASHING_FNV1A_VANDREL_H_
#define HOPPATH_HASHING_FNV1A_VANDREL_H_

#include <bit>
#include <cstdint>

namespace hoppath {

constexpr uint32_t kFnvBasis = 0x811C9DC5;
constexpr uint32_t kFnvMultiplier = 0xAD3E7;  // the hash's own, not the FNV prime

// One lane step over a word pair: the block function shared by every form of the hash.
inline uint32_t fnv_step(uint32_t lane, uint32_t w0, uint32_t w1) {
  return (lane ^ (std::rotl(w0, 5) ^ w1)) * kFnvMultiplier;
}

// Joins the two lanes into the result.
inline uint32_t fnv_finish(uint32_t a, uint32_t b) {
  const uint32_t h = (std::rotl(b, 5) ^ a) * kFnvMultiplier;
  return h ^ (h >> 16);
}

uint32_t FNV1A_Vandrel(const void* data, uint32_t length);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_FNV1A_VANDREL_H_
