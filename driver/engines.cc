#include "driver/engines.h"

#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "engine/parallel.h"
#include "engine/resume.h"
#include "search/calls.h"
#include "search/play.h"

namespace hoppath {
namespace {

bool literal_search(int32_t start) {
  on_tour = hash_tour;
  return play(start);
}

int threads = 0;

void fast_start() {
  fast_tour_start(threads);
  progress_start(tours_target);
}

void tick() {
  if (tours % kProgressEvery == 0) progress_update(tours);
}

bool fast_search(int32_t start) {
  return parallel_walk(start, threads, tick);
}

bool fast_resume(int32_t, const int32_t* last) {
  if (walk_after(last, 1, [](int32_t s) { return parallel_walk(s, threads, tick); })) {
    return true;
  }
  // The walks above counted only the calls after `last`: all of them, counted again.
  const uint64_t counted = tours;
  jumps = count_calls(last, 1).calls;
  tours = counted;
  set_path(last, 0);
  return false;
}

}  // namespace

const engine literal_engine = {allocate_slot_table, nullptr, literal_search, nullptr};

engine fast_engine(int n) {
  threads = n;
  return {map_slot_table, fast_start, fast_search, fast_resume};
}

}  // namespace hoppath
