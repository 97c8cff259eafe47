/*
 * Borrows the thread's play state for a walk that runs to exhaustion: save, reset, walk, read the
 * totals, restore.
 */
#include "search/calls.h"

#include <cstring>

#include "search/play.h"
#include "search/walk.h"
#include "search/walk_cache.h"

namespace hoppath {
namespace {

void ignore() {}

}  // namespace

search_totals count_calls(const int32_t* path, int32_t n) {
  // The walk runs on this thread's play state; the caller's is put back afterwards.
  int32_t saved_board[65], saved_moves[64];
  std::memcpy(saved_board, board, sizeof board);
  std::memcpy(saved_moves, moves, sizeof moves);
  const int32_t saved_k = k;
  const uint64_t saved_jumps = jumps, saved_tours = tours, saved_target = tours_target;
  void (*const saved_on_tour)() = on_tour;

  // This also sets tours_target to 0, so no tour count stops the walk early. It leaves on_tour
  // alone, which is why that is set separately.
  reset_search();
  set_path(path, n - 1);
  on_tour = ignore;
  walk(path[n - 1]);
  // Taken before the restore below overwrites both counters.
  const search_totals t = {jumps, tours};
  cache_release();

  std::memcpy(board, saved_board, sizeof board);
  std::memcpy(moves, saved_moves, sizeof moves);
  k = saved_k;
  jumps = saved_jumps;
  tours = saved_tours;
  tours_target = saved_target;
  on_tour = saved_on_tour;
  return t;
}

}  // namespace hoppath
