// The fast engine's tour step: the same derivatives, hashes, counts and report moments as
// hash_tour, computed a tour at a time and counted by the counting workers.
#ifndef HOPPATH_ENGINE_FAST_H_
#define HOPPATH_ENGINE_FAST_H_

#include <cstdint>

#include "collisions/counter.h"
#include "report/names.h"

namespace hoppath {

// Builds the derivative tables and starts up to `threads` pool workers (for the report scan)
// and counting workers; with one thread or none, counts on the calling thread. The CRC slice
// tables must be built and the slot tables allocated.
void fast_tour_start(int threads);

// Builds what tour_slots needs (fast_tour_start does it too). The CRC slice tables must exist.
void tour_slots_init();

// The hasher the counting workers take (tour_slots_init fills it).
const tour_hasher& fast_hasher();

// The slot indices of the 64 derivatives of the tour in squares[0..63], per table in use.
void tour_slots(const int32_t* squares, uint32_t (*slots)[64]);

// Counts one tour whose slots are known, in the run's order: prints it if it is the first,
// and reports at the report moment with every earlier derivative counted and no later one.
void commit_tour(const int32_t* squares, const uint32_t (*slots)[64]);

// on_tour for the fast engine: hashes and counts the tour in moves[], prints the first tour,
// and reports at each report moment with every earlier derivative counted and no later one.
void fast_tour();

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_FAST_H_
