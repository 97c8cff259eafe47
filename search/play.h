// Depth-first backtracking over knight's tours, in the order of the successor table.
#ifndef HOPPATH_SEARCH_PLAY_H_
#define HOPPATH_SEARCH_PLAY_H_

#include <cstdint>

namespace hoppath {

// The search state, zero at start and changed only by the search. Each search has its own,
// so that parallel searches can walk separate subtrees; the driver owns the run's.
struct play_state {
  int32_t board[65] = {};     // 1 while the square is on the current path
  int32_t moves[64] = {};     // the squares of the current path, in order
  int32_t k = 0;              // number of squares in moves
  uint64_t jumps = 0;         // calls of play so far, including the first
  uint64_t tours = 0;         // complete tours found so far
  uint64_t tours_target = 0;  // the tour count that ends the run; 0 never does

  // Called once per complete tour, with moves[0..63] holding it, and context as it is here.
  void (*on_tour)(play_state& s, void* context) = nullptr;
  void* context = nullptr;
};

// Extends the current path of s by square, which must not be on it, and walks every tour
// below. Returns true as soon as tours reaches tours_target; the path is then left as it
// stands, since the run ends there. Returns false when the subtree is exhausted, with the path
// restored.
bool play(play_state& s, int32_t square);

// Clears the search state (the counters and tours_target included; not on_tour or context).
void reset_search(play_state& s);

// Makes path[0..n-1] the current path of s: moves, k and board.
void set_path(play_state& s, const int32_t* path, int32_t n);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_PLAY_H_
