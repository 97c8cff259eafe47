/*
 * Prepares a run's shared helpers in start, then sends both search and resume through one
 * parallel_walk call, whose options carry the thread count, memory budget, hooks and progress
 * callback.
 */
#include "driver/walking_engine.h"

#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/saver.h"
#include "engine/tally.h"
#include "search/play.h"

namespace hoppath {

void walking_engine::start(const play_state& s, const tally& t) {
  tour_slots_init();
  if (t.saves != nullptr) {
    workers_.start(threads());
    t.saves->checksum_with(&workers_);
  }
  if (shows_progress()) progress_start(s.tours_target, s.tours, *t.out);
  ticked_ = s.tours;
}

void walking_engine::tick(uint64_t done) {
  // Compares quotients, not a remainder, because done may step over a multiple of kProgressEvery
  // between two calls.
  if (done / kProgressEvery != ticked_ / kProgressEvery) progress_update(done);
  ticked_ = done;
}

walk_options walking_engine::options(const int32_t* last) {
  walk_options o;
  o.threads = threads();
  o.memory = memory_;
  if (shows_progress()) o.tick = [this](uint64_t done) { tick(done); };
  o.after = last;
  o.hooks = hooks_;
  return o;
}

bool walking_engine::walk(play_state& s, tally& t, int32_t start, const int32_t* last) {
  return parallel_walk(s, t, start, options(last));
}

}  // namespace hoppath
