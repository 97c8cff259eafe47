// How a tour becomes slots, as the engine hands it to the counting: the 64 FNV1A_Vandrel
// slots, for CRC f = 0..3 (table f + 1) one key per tour, from which derivative i lands in slot
// keys[f] ^ offsets[f][i], and the 64 slots of each added function a (table kFunctions + a).
#ifndef HOPPATH_COLLISIONS_HASHER_H_
#define HOPPATH_COLLISIONS_HASHER_H_

#include <cstddef>
#include <cstdint>

#include "report/names.h"

namespace hoppath {

struct tour_hasher {
  void (*keys)(const tour_hasher& h, const int32_t* squares, uint32_t* fnv, uint32_t* keys,
               uint32_t (*added)[64]);
  uint32_t offsets[4][64];
  // The run's added functions, each hashing all 64 derivatives in full.
  uint32_t (*added[kMaxAdded])(const void* data, size_t length) = {};
  int added_count = 0;
};

// The slots of every derivative of a tour, per table, from the hasher.
void slots_of(const tour_hasher& h, const int32_t* squares, uint32_t (*slots)[64]);

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_HASHER_H_
