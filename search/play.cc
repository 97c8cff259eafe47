/*
 * Extends and undoes one shared path per thread by recursion; set_path or reset_search prepares
 * that path before play is called.
 */
#include "search/play.h"

#include <cstring>

#include "board/board.h"

namespace hoppath {

thread_local int32_t board[65];
thread_local int32_t moves[64];
thread_local int32_t k;
thread_local uint64_t jumps;
thread_local uint64_t tours;
thread_local uint64_t tours_target;
thread_local void (*on_tour)();

bool play(int32_t square) {
  ++jumps;
  moves[k++] = square;
  board[square] = 1;
  if (k == 64) {
    ++tours;
    on_tour();
    // tours is at least 1 here, so a target of 0 does not match. Returning true skips the undo in
    // every caller, which leaves the tour in moves.
    if (tours == tours_target) return true;
  } else {
    for (const int32_t* s = list[square]; *s != 0; ++s) {
      if (board[*s] == 0 && play(*s)) return true;
    }
  }
  --k;
  board[square] = 0;
  return false;
}

void set_path(const int32_t* path, int32_t n) {
  std::memset(board, 0, sizeof board);
  // k itself is the loop counter, so it ends at n as the path's length.
  for (k = 0; k < n; ++k) {
    moves[k] = path[k];
    board[path[k]] = 1;
  }
}

void reset_search() {
  std::memset(board, 0, sizeof board);
  std::memset(moves, 0, sizeof moves);
  k = 0;
  jumps = 0;
  tours = 0;
  tours_target = 0;
}

}  // namespace hoppath
