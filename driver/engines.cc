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

const program hoppath_program = {"hoppath", help_text, kStoppedStatus, nullptr, nullptr};

bool literal_engine::allocate(slot_table& table) {
  return allocate_slot_table(table);
}

bool literal_engine::search(play_state& s, tally& t, int32_t start) {
  s.on_tour = hash_found_tour;
  s.context = &t;
  return play(s, start);
}

fast_engine::fast_engine(int threads, const engine_hooks* hooks)
    : threads_(std::max(threads, 1)), hooks_(hooks) {}

bool fast_engine::allocate(slot_table& table) {
  return map_slot_table(table);
}

void fast_engine::start(const play_state& s, const tally& t) {
  tour_slots_init();
  if (t.saves != nullptr) {
    workers_.start(threads_);
    t.saves->checksum_with(&workers_);
  }
  progress_start(s.tours_target, s.tours);  // a resumed run starts from its checkpoint's tours
  ticked_ = s.tours;
}

void fast_engine::tick(uint64_t done) {
  if (done / kProgressEvery != ticked_ / kProgressEvery) progress_update(done);
  ticked_ = done;
}

bool fast_engine::walk(play_state& s, tally& t, int32_t start, const int32_t* last) {
  walk_options o;
  o.threads = threads_;
  o.memory = memory_;
  o.tick = [this](uint64_t done) { tick(done); };
  o.after = last;
  o.hooks = hooks_;
  return parallel_walk(s, t, start, o);
}

bool fast_engine::search(play_state& s, tally& t, int32_t start) {
  return walk(s, t, start, nullptr);
}

bool fast_engine::resume(play_state& s, tally& t, int32_t start, const int32_t* last) {
  return walk(s, t, start, last);
}

}  // namespace hoppath
