// The splitter: the search tree cut into units, in play's order.
//
// A unit is the subtree below one node with kSplit squares on the path. Everything the search
// does below such a node depends only on the node's path, so a thread can walk it with a
// search of its own. The splitter is the fast search stopped at that depth: it hands out the
// units' paths in play's order and leaves out those below which no tour can be completed (by
// the same rules, search/prune.h), so, numbered in its order, the units' tours, concatenated,
// are play's tours in play's order.
#ifndef HOPPATH_SEARCH_SPLIT_H_
#define HOPPATH_SEARCH_SPLIT_H_

#include <cstdint>

#include "search/tour_search.h"

namespace hoppath {

// 20 squares free below a unit: in the first million tours from A8 a unit has 56 tours on
// average and 6,000 at most.
constexpr int kSplit = 44;

class splitter {
 public:
  splitter() : search_(nullptr, kSplit - 1) {}

  // The units below path[0..n-1], as play(path[n - 1]) would meet them. n must be at most
  // kSplit.
  void begin(const int32_t* path, int32_t n) { search_.start(path, n); }

  // Only the units after `unit`, a unit's path (kSplit squares) that begins with path[0..n-1].
  bool resume(const int32_t* path, int32_t n, const int32_t* unit) {
    return search_.resume(path, n, unit);
  }

  // Writes the next unit's path (kSplit squares) and returns true, or returns false when none
  // is left.
  bool next(int32_t* unit);

 private:
  tour_search search_;
};

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_SPLIT_H_
