/*
 * Builds a tour's text once, then for each square lowers it in a copy, hashes the copy and adds
 * one to a slot for each function.
 */
#include "engine/literal.h"

#include <cstring>

#include "collisions/slot_table.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/crc32_slice8.h"
#include "hashing/fnv1a_vandrel.h"
#include "report/moment.h"
#include "search/play.h"
#include "tour/tour.h"

namespace hoppath {

void hash_text(const char* text, uint32_t* hashes) {
  hashes[0] = FNV1A_Vandrel(text, kTextSize);
  hashes[1] = CRC32K1_8slice(text, kTextSize);
  hashes[2] = CRC32K2_8slice(text, kTextSize);
  hashes[3] = CRC32C1_8slice(text, kTextSize);
  hashes[4] = CRC32C2_8slice(text, kTextSize);
}

void hash_tour(tally& t, const int32_t* squares) {
  // No report falls inside the first tour, so its block may go out before it is counted.
  if (!t.first_tour_done) print_first_tour(t, squares);
  char tour_text[kTextSize + 1];
  build_tour_text(squares, tour_text);
  table_set& tables = *t.tables;
  for (int i = 0; i < kTourSquares; ++i) {
    char derivative_text[kTextSize + 1];
    // A fresh copy each time, or the squares lowered before would stay lowered.
    std::memcpy(derivative_text, tour_text, sizeof derivative_text);
    lower_square(derivative_text, i);
    ++t.derivatives;
    uint32_t h[kFunctions];
    hash_text(derivative_text, h);
    for (int f = 0; f < kFunctions; ++f) ++tables[f].slots[h[f] & kSlotMask];
    // Added functions count in the tables after the five: number 0 in table 5.
    for (int a = 0; a < t.added->count; ++a) {
      ++tables[kFunctions + a].slots[(*t.added)[a].fn(derivative_text, kTextSize) & kSlotMask];
    }
    // Asked after each derivative, once all its slots are counted: a report can fall due between
    // two derivatives of one tour.
    if (report_due(t.derivatives)) report_collisions(t);
  }
}

void hash_found_tour(play_state& s, void* counted) {
  hash_tour(*static_cast<tally*>(counted), s.moves);
}

}  // namespace hoppath
