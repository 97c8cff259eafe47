// The rules by which the fast search leaves out subtrees that hold no tour, over bitboards.
//
// Bit s - 1 of a board mask stands for square s (board/board.h), so bit 8 * r + f for the
// square on file f of the r-th rank from the top.
#ifndef HOPPATH_SEARCH_PRUNE_H_
#define HOPPATH_SEARCH_PRUNE_H_

#include <cstdint>

namespace hoppath {

inline uint64_t square_bit(int32_t square) {
  return uint64_t{1} << (square - 1);
}

namespace prune_detail {

constexpr uint64_t kFileA = 0x0101010101010101u;

// The squares on files lo..hi.
constexpr uint64_t files(int32_t lo, int32_t hi) {
  uint64_t m = 0;
  for (int32_t f = lo; f <= hi; ++f) m |= kFileA << f;
  return m;
}

// The squares that have a square of `set` one knight's move (dr ranks down, df files right)
// away.
template <int32_t dr, int32_t df>
inline uint64_t toward(uint64_t set) {
  constexpr int32_t o = 8 * dr + df;
  constexpr uint64_t keep = files(df < 0 ? -df : 0, df > 0 ? 7 - df : 7);
  return (o > 0 ? set >> o : set << -o) & keep;
}

}  // namespace prune_detail

// The squares with at least one, two and three neighbours (a knight's move away) in a set.
struct neighbours {
  uint64_t n1, n2, n3;
};

// One pass of bit-sliced counting: each of the eight knight directions gives the squares with
// a neighbour in the set that way, added into counters that saturate at three.
inline neighbours count_free_neighbours(uint64_t set) {
  using prune_detail::toward;
  const uint64_t m[8] = {toward<1, 2>(set),   toward<1, -2>(set), toward<-1, 2>(set),
                         toward<-1, -2>(set), toward<2, 1>(set),  toward<2, -1>(set),
                         toward<-2, 1>(set),  toward<-2, -1>(set)};
  neighbours n = {0, 0, 0};
  for (uint64_t x : m) {
    n.n3 |= n.n2 & x;
    n.n2 |= n.n1 & x;
    n.n1 |= x;
  }
  return n;
}

// Whether moving to a successor can still lead to a complete tour, from the free squares left
// once it is taken (left), the squares a knight reaches from it (reach) and, for the free
// squares before the move, those with at least one, two and three free neighbours (n1, n2,
// n3; the successor itself counted among the free).
//
// Why no tour is lost. A tour from here goes on through every square of `left`, once each, as
// a path p1 ... pm that starts with a square p1 in reach. Every pi inside the path (1 < i < m)
// has two path neighbours in left, so at least two free neighbours; p1 and pm (when m >= 2)
// have one in left each. A square's free neighbours after the move are its neighbours before
// it, one fewer if it is in reach. So with m >= 2:
//  (a) a square of left with no free neighbour cannot be on the path: no tour;
//  (b) a square with at most one free neighbour is p1 or pm, so there are at most two, and of
//      those that the successor does not reach, none can be p1: at most one.
// With m = 1 the one square of left is the whole path and must be in reach. With m = 0 the
// successor ends the tour. Each case rejects only sets that no such path fits, so every
// subtree left out holds no tour.
//
// Order, measured with bench/search_bench.cc on the first 2^20 tours from A8: (a) first, (b)
// first, and the count of (b)'s squares first ran within the machine's noise of one another
// (about 10%), so the cheapest, (a), goes first. Checking every successor without branches
// as a node is entered, instead of each as the search comes to it, ran 1.2 to 1.3 times
// slower: many successors are not free, and those are skipped here before any check.
inline bool completable(uint64_t left, uint64_t reach, const neighbours& n) {
  const uint64_t none = left & (~n.n1 | (reach & ~n.n2));
  if (none != 0) return (left & (left - 1)) == 0 && (left & reach) != 0;
  uint64_t ends = left & (~n.n2 | (reach & ~n.n3));
  const uint64_t only_last = ends & ~reach;
  if ((only_last & (only_last - 1)) != 0) return false;
  ends &= ends - 1;
  ends &= ends - 1;
  return ends == 0;
}

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_PRUNE_H_
