// Depth-first backtracking over knight's tours, in the order of the successor table.
#ifndef HOPPATH_SEARCH_PLAY_H_
#define HOPPATH_SEARCH_PLAY_H_

#include <cstdint>

namespace hoppath {

// The search state, zero at start and changed only by the search. Each thread has its own, so
// that parallel searches can walk separate subtrees; the main thread's is the run's.
extern thread_local int32_t board[65];      // 1 while the square is on the current path
extern thread_local int32_t moves[64];      // the squares of the current path, in order
extern thread_local int32_t k;              // number of squares in moves
extern thread_local uint64_t jumps;         // calls of play so far, including the first
extern thread_local uint64_t tours;         // complete tours found so far
extern thread_local uint64_t tours_target;  // the tour count that ends the run; 0 never does

// Called once per complete tour, with moves[0..63] holding it.
extern thread_local void (*on_tour)();

// Extends the current path by square, which must not be on it, and walks every tour below.
// Returns true as soon as tours reaches tours_target; the path is then left as it stands,
// since the run ends there. Returns false when the subtree is exhausted, with the path
// restored.
bool play(int32_t square);

// Clears the search state (the counters and tours_target included).
void reset_search();

// Makes path[0..n-1] this thread's current path: moves, k and board.
void set_path(const int32_t* path, int32_t n);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_PLAY_H_
