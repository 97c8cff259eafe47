#include "driver/engines.h"

#include <algorithm>

#include "base/pool.h"
#include "collisions/slot_table.h"
#include "driver/help.h"
#include "driver/progress.h"
#include "driver/status.h"
#include "engine/checkpoints.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "search/play.h"

namespace hoppath {
namespace {

bool literal_search(play_state& s, tally& t, int32_t start) {
  s.on_tour = hash_found_tour;
  s.context = &t;
  return play(s, start);
}

int threads = 1;
const engine_hooks* hooks = nullptr;
uint64_t ticked = 0;  // the tours tick last saw; the engine calls it one call at a time

void fast_start(const play_state& s, const tally& t) {
  tour_slots_init();
  if (t.saves != nullptr) pool_start(threads);  // for the checksums of the saves
  progress_start(s.tours_target, s.tours);      // a resumed run starts from its checkpoint's tours
  ticked = s.tours;
}

void tick(uint64_t done) {
  if (done / kProgressEvery != ticked / kProgressEvery) progress_update(done);
  ticked = done;
}

bool fast_search(play_state& s, tally& t, int32_t start) {
  walk_options o;
  o.threads = threads;
  o.memory = fast_memory;
  o.tick = tick;
  o.hooks = hooks;
  return parallel_walk(s, t, start, o);
}

bool fast_resume(play_state& s, tally& t, int32_t start, const int32_t* last) {
  walk_options o;
  o.threads = threads;
  o.memory = fast_memory;
  o.tick = tick;
  o.after = last;
  o.hooks = hooks;
  return parallel_walk(s, t, start, o);
}

}  // namespace

uint64_t fast_memory = 0;

// Beside the budget it sets: run() reads hoppath's --memory into it.
const program hoppath_program = {"hoppath", help_text, kStoppedStatus,
                                 nullptr,   nullptr,   &fast_memory};

const engine literal_engine = {allocate_slot_table, nullptr, literal_search, nullptr};

engine fast_engine(int n, const engine_hooks* h) {
  threads = std::max(n, 1);
  hooks = h;
  return {map_slot_table, fast_start, fast_search, fast_resume};
}

}  // namespace hoppath
