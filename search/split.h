// The splitter: the search tree cut into units, in play's order.
//
// A unit is the subtree below one node of the tree. Everything the search does below such a
// node depends only on the node's path, so a thread can walk it with a search of its own. The
// splitter is the fast search stopped at a depth: it hands out the units' paths in play's
// order and leaves out those below which no tour can be completed (by the same rules,
// search/prune.h), so, numbered in its order, the units' tours, concatenated, are play's tours
// in play's order. The depth may change between two units: a node is then handed out whole
// where play would enter it, so the order still holds.
#ifndef HOPPATH_SEARCH_SPLIT_H_
#define HOPPATH_SEARCH_SPLIT_H_

#include <cstdint>

#include "search/tour_search.h"

namespace hoppath {

// The deepest units: 20 squares free below them. In the first million tours from A8 a unit
// of this depth has 26 tours on average and 14,000 at most, and a few minutes into the run
// about 6.
constexpr int kSplit = 44;

class splitter {
 public:
  splitter() : search_(nullptr, kSplit - 1) {}

  // The units below path[0..n-1], as play(path[n - 1]) would meet them. n must be at most
  // kSplit.
  void begin(const int32_t* path, int32_t n) { search_.start(path, n); }

  // Only the units after `unit`, a path of kSplit squares that begins with path[0..n-1].
  // Call before set_depth.
  bool resume(const int32_t* path, int32_t n, const int32_t* unit) {
    return search_.resume(path, n, unit);
  }

  // Units of `squares` squares from now on (at most kSplit, more than the path begun with).
  void set_depth(int32_t squares) { search_.set_last_depth(squares - 1); }

  // Writes the next unit's path and its length to unit[0..*n-1] and returns true, or returns
  // false when none is left.
  bool next(int32_t* unit, int32_t* n);

 private:
  tour_search search_;
};

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_SPLIT_H_
