/*
 * Places all but the last path square on a new state, walks from that last square and returns the
 * counters.
 */
#include "search/calls.h"

#include "search/play.h"
#include "search/walk.h"
#include "search/walk_cache.h"

namespace hoppath {
namespace {

void ignore(play_state&, void*) {}

}  // namespace

search_totals count_calls(const int32_t* path, int32_t n) {
  play_state s;
  set_path(s, path, n - 1);
  s.on_tour = ignore;
  walk_cache cache;
  walk(s, path[n - 1], &cache);
  return {s.jumps, s.tours};
}

}  // namespace hoppath
