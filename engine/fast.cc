#include "engine/fast.h"

#include "collisions/slot_table.h"
#include "hashing/added.h"
#include "hashing/crc_derivatives.h"
#include "hashing/dispatch.h"
#include "hashing/fnv_derivatives.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

// Tables computed once, by tour_slots_init before any thread starts; only read afterwards.
struct fast_tables {
  crc_derivative_tables crc;
  fnv_derivatives_fn fnv_all = fnv_derivatives;
  tour_hasher hasher;
};
fast_tables fast;

// Each added function hashes all 64 derivatives in full: nothing is known of its form.
void tour_keys(const tour_hasher& h, const int32_t* squares, uint32_t* fnv, uint32_t* keys,
               uint32_t (*more)[64]) {
  char text[kTextSize + 1];
  build_tour_text(squares, text);
  fast.fnv_all(text, fnv);
  for (int i = 0; i < kTourSquares; ++i) fnv[i] &= kSlotMask;
  const crc4 tour = crc_tour(fast.crc, squares);
  for (int f = 0; f < 4; ++f) keys[f] = tour[f] & kSlotMask;
  for (int a = 0; a < h.added_count; ++a) {
    added_derivatives(h.added[a], text, more[a]);
    for (int i = 0; i < kTourSquares; ++i) more[a][i] &= kSlotMask;
  }
}

}  // namespace

// The CRCs are affine in the text, and a derivative differs from its tour in one bit, so the
// low 26 bits of derivative i's CRC are the tour's with a constant offset for i.
void tour_slots_init() {
  build_crc_derivative_tables(fast.crc);
  fast.fnv_all = best_fnv_derivatives();
  fast.hasher.keys = tour_keys;
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < kTourSquares; ++i)
      fast.hasher.offsets[f][i] = fast.crc.lower[f][i] & kSlotMask;
  }
}

const tour_hasher& fast_hasher() {
  return fast.hasher;
}

tour_hasher fast_hasher(const added_set& added) {
  tour_hasher h = fast.hasher;
  h.added_count = added.count;
  for (int a = 0; a < added.count; ++a) h.added[a] = added[a].fn;
  return h;
}

void tour_slots(const added_set& added, const int32_t* squares, uint32_t (*slots)[64]) {
  slots_of(fast_hasher(added), squares, slots);
}

}  // namespace hoppath
