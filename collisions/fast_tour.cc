/*
 * Turns one tour into the slots of its 64 derivatives in five tables and counts them. The FNV
 * slots come from one call over the text, the CRC slots from one key per table XORed with fixed
 * offsets. tour_slots only computes, while commit_tour advances the shared total and places the
 * report. The tables must be built by tour_slots_init before a tour is hashed.
 */
#include "collisions/fast_tour.h"

#include "collisions/counter.h"
#include "collisions/pool.h"
#include "collisions/report.h"
#include "collisions/slot_table.h"
#include "collisions/tour.h"
#include "hashing/crc_derivatives.h"
#include "hashing/dispatch.h"
#include "hashing/fnv_derivatives.h"
#include "search/play.h"
#include "text/out.h"

namespace hoppath {
namespace {

crc_derivative_tables crc_tables;
fnv_derivatives_fn fnv_all = fnv_derivatives;

void print_first_tour(const char* text) {
  out("The first KT:\n%s\ngives following 64 UNIQUE derivatives:\n", text);
  char d[kTextSize + 1];
  for (int i = 0; i < kTourSquares; ++i) {
    // Copies the terminator too, and starts afresh each time because lower_square changes d.
    for (int c = 0; c <= kTextSize; ++c) d[c] = text[c];
    lower_square(d, i);
    out("%s\n", d);
  }
  out_flush();
}

}  // namespace

void tour_slots_init() {
  build_crc_derivative_tables(crc_tables);
  fnv_all = best_fnv_derivatives();
}

void fast_tour_start(int threads) {
  tour_slots_init();
  pool_start(threads);
  counter_start(threads);
}

void tour_keys(const int32_t* squares, uint32_t* fnv, uint32_t* keys) {
  char text[kTextSize + 1];
  build_tour_text(squares, text);
  fnv_all(text, fnv);
  for (int i = 0; i < kTourSquares; ++i) fnv[i] &= kSlotMask;
  const crc4 tour = crc_tour(crc_tables, squares);
  for (int f = 0; f < 4; ++f) keys[f] = tour[f] & kSlotMask;
}

uint32_t crc_offset(int f, int i) {
  return crc_tables.lower[f][i] & kSlotMask;
}

// The CRCs are affine in the text, and a derivative differs from its tour in one bit, so the
// low 26 bits of derivative i's CRC are the tour's with a constant offset for i.
void tour_slots(const int32_t* squares, uint32_t (*slots)[64]) {
  uint32_t keys[4];
  tour_keys(squares, slots[0], keys);
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < kTourSquares; ++i) slots[f + 1][i] = keys[f] ^ crc_offset(f, i);
  }
}

void commit_tour(const int32_t* squares, const uint32_t (*slots)[64]) {
  if (!first_tour_done) {
    build_tour_text(squares, tour_text);
    print_first_tour(tour_text);
    first_tour_done = true;
  }
  // The report falls on derivative `derivatives + due` when 1 <= due <= 64.
  const uint64_t due = kSlotMask - (derivatives & kSlotMask);
  // Example: at a total of 2^26 - 11, due is 10, so derivatives 0 to 9 are counted, the report is
  // made at 2^26 - 1, and 10 to 63 follow. A due of 0 means the total already stands on a report
  // count, reported when it was reached.
  if (due == 0 || due > kTourSquares) {
    count(slots, 0, kTourSquares);
    derivatives += kTourSquares;
    return;
  }
  count(slots, 0, static_cast<int>(due));
  derivatives += due;
  // The report scans the tables, so what was counted so far has to be in them first.
  counter_flush();
  report_collisions(derivatives);
  count(slots, static_cast<int>(due), kTourSquares);
  derivatives += kTourSquares - due;
}

void fast_tour() {
  uint32_t slots[kFunctions][64];
  tour_slots(moves, slots);
  commit_tour(moves, slots);
}

}  // namespace hoppath
