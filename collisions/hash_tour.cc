/*
 * Counts a tour the direct way, building each derivative's text and hashing it in full with five
 * functions. The shared total rises with each derivative, so a report can fall in the middle of a
 * tour.
 */
#include "collisions/hash_tour.h"

#include <cstring>

#include "collisions/report.h"
#include "collisions/slot_table.h"
#include "collisions/tour.h"
#include "hashing/crc32_slice8.h"
#include "hashing/fnv1a_vandrel.h"
#include "search/play.h"
#include "text/out.h"

namespace hoppath {

void hash_text(const char* text, uint32_t* hashes) {
  hashes[0] = FNV1A_Vandrel(text, kTextSize);
  hashes[1] = CRC32K1_8slice(text, kTextSize);
  hashes[2] = CRC32K2_8slice(text, kTextSize);
  hashes[3] = CRC32C1_8slice(text, kTextSize);
  hashes[4] = CRC32C2_8slice(text, kTextSize);
}

void hash_tour() {
  build_tour_text(moves, tour_text);
  if (!first_tour_done) {
    out("The first KT:\n%s\ngives following 64 UNIQUE derivatives:\n", tour_text);
  }
  for (int i = 0; i < kTourSquares; ++i) {
    std::memcpy(derivative_text, tour_text, sizeof derivative_text);
    lower_square(derivative_text, i);
    ++derivatives;
    if (!first_tour_done) out("%s\n", derivative_text);
    uint32_t h[kFunctions];
    hash_text(derivative_text, h);
    // Increments whole 32-bit counters, so the tables must have the plain layout, not the packed
    // one.
    for (int f = 0; f < kFunctions; ++f) ++tables[f].slots[h[f] & kSlotMask];
    // Tested after all the tables have taken this derivative, so the report includes it
    // everywhere.
    if (report_due(derivatives)) report_collisions(derivatives);
  }
  if (!first_tour_done) out_flush();
  first_tour_done = true;
}

}  // namespace hoppath
