// How the fast engine turns a tour into slots: the same derivatives and hashes as hash_tour,
// computed a tour at a time.
#ifndef HOPPATH_ENGINE_FAST_H_
#define HOPPATH_ENGINE_FAST_H_

#include <cstdint>

#include "collisions/hasher.h"
#include "report/names.h"

namespace hoppath {

struct added_set;

// Builds what tour_slots and the hasher need, once, before any thread starts.
void tour_slots_init();

// The hasher the counting takes, of the five functions (tour_slots_init fills it)...
const tour_hasher& fast_hasher();
// ...and of them and a run's added functions.
tour_hasher fast_hasher(const added_set& added);

// The slot indices of the 64 derivatives of the tour in squares[0..63], per table of the five
// and the added functions.
void tour_slots(const added_set& added, const int32_t* squares, uint32_t (*slots)[64]);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_FAST_H_
