#include "engine/fast.h"

#include "base/pool.h"
#include "collisions/counter.h"
#include "engine/checkpoints.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/crc_derivatives.h"
#include "hashing/dispatch.h"
#include "hashing/fnv_derivatives.h"
#include "report/moment.h"
#include "search/play.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

crc_derivative_tables crc_tables;
fnv_derivatives_fn fnv_all = fnv_derivatives;
tour_hasher hasher;

// Each added function hashes all 64 derivatives in full: nothing is known of its form.
void tour_keys(const int32_t* squares, uint32_t* fnv, uint32_t* keys, uint32_t (*more)[64]) {
  char text[kTextSize + 1];
  build_tour_text(squares, text);
  fnv_all(text, fnv);
  for (int i = 0; i < kTourSquares; ++i) fnv[i] &= kSlotMask;
  const crc4 tour = crc_tour(crc_tables, squares);
  for (int f = 0; f < 4; ++f) keys[f] = tour[f] & kSlotMask;
  for (int a = 0; a < added_count; ++a) {
    added_derivatives(added[a].fn, text, more[a]);
    for (int i = 0; i < kTourSquares; ++i) more[a][i] &= kSlotMask;
  }
}

}  // namespace

// The CRCs are affine in the text, and a derivative differs from its tour in one bit, so the
// low 26 bits of derivative i's CRC are the tour's with a constant offset for i.
void tour_slots_init() {
  build_crc_derivative_tables(crc_tables);
  fnv_all = best_fnv_derivatives();
  hasher.keys = tour_keys;
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < kTourSquares; ++i)
      hasher.offsets[f][i] = crc_tables.lower[f][i] & kSlotMask;
  }
}

const tour_hasher& fast_hasher() {
  return hasher;
}

void fast_tour_start(int threads) {
  tour_slots_init();
  // On one processor every thread would only take turns with the search: it all runs on the
  // calling thread.
  if (threads <= 1 && counter_start_here(hasher)) return;
  pool_start(threads);
  // A quarter of the processors fewer counting workers than processors: the search threads
  // and the calling thread share them, and a worker that takes a processor from the thread
  // whose unit is being counted holds up every other. On 8 processors a8 65536 took 1.20 s
  // with 6 workers against 1.34 s with 8 (best of three, two sets agreeing within the
  // machine's noise).
  counter_start(hasher, threads - threads / 4);
}

void tour_slots(const int32_t* squares, uint32_t (*slots)[64]) {
  slots_of(hasher, squares, slots);
}

void commit_tour(const int32_t* squares, const uint32_t (*slots)[64]) {
  if (!first_tour_done) print_first_tour(squares);
  const uint64_t due = derivatives_to_report(derivatives);
  if (due > kTourSquares) {
    count(slots, 0, kTourSquares);
    derivatives += kTourSquares;
    return;
  }
  count(slots, 0, static_cast<int>(due));
  derivatives += due;
  counter_flush();
  report_collisions(derivatives);
  count(slots, static_cast<int>(due), kTourSquares);
  derivatives += kTourSquares - due;
  checkpoint_after_report(squares);
}

void fast_tour() {
  uint32_t slots[kMaxFunctions][64];
  tour_slots(moves, slots);
  commit_tour(moves, slots);
}

}  // namespace hoppath
