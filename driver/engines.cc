/*
 * Connects each engine to the slot tables it counts in and, for the literal one, to the search.
 * The allocator chosen here settles the layout: plain counters for the literal engine, packed ones
 * for the fast engine.
 */
#include "driver/engines.h"

#include <algorithm>

#include "collisions/slot_table.h"
#include "driver/help.h"
#include "driver/status.h"
#include "engine/checkpoints.h"
#include "engine/literal.h"
#include "engine/tally.h"
#include "search/play.h"

namespace hoppath {

const program hoppath_program = {"hoppath", help_text, kStoppedStatus, nullptr, nullptr};

bool literal_engine::allocate(slot_table& table) {
  return allocate_slot_table(table);
}

bool literal_engine::search(play_state& s, tally& t, int32_t start) {
  // play gets the callback and its context through s, so both are set before the call.
  s.on_tour = hash_found_tour;
  s.context = &t;
  return play(s, start);
}

fast_engine::fast_engine(int threads, const engine_hooks* hooks)
    : walking_engine(hooks), threads_(std::max(threads, 1)) {}

bool fast_engine::allocate(slot_table& table) {
  return map_slot_table(table);
}

}  // namespace hoppath
