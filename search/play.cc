/*
 * Walks tours by recursion: play adds a square, tries its free successors and takes it off again
 * once they are exhausted.
 */
#include "search/play.h"

#include <cstring>

#include "board/board.h"

namespace hoppath {

bool play(play_state& s, int32_t square) {
  ++s.jumps;
  s.moves[s.k++] = square;
  s.board[square] = 1;
  if (s.k == 64) {
    ++s.tours;
    s.on_tour(s, s.context);
    // A target of 0 cannot match here, since tours was just incremented.
    if (s.tours == s.tours_target) return true;
  } else {
    for (const int32_t* n = list[square]; *n != 0; ++n) {
      if (s.board[*n] == 0 && play(s, *n)) return true;
    }
  }
  --s.k;
  s.board[square] = 0;
  return false;
}

void set_path(play_state& s, const int32_t* path, int32_t n) {
  std::memset(s.board, 0, sizeof s.board);
  // s.k itself is the index, so it ends at n.
  for (s.k = 0; s.k < n; ++s.k) {
    s.moves[s.k] = path[s.k];
    s.board[path[s.k]] = 1;
  }
}

void reset_search(play_state& s) {
  std::memset(s.board, 0, sizeof s.board);
  std::memset(s.moves, 0, sizeof s.moves);
  s.k = 0;
  s.jumps = 0;
  s.tours = 0;
  s.tours_target = 0;
}

}  // namespace hoppath
