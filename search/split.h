// The splitter: the search tree cut into units, in play's order.
//
// A unit is the subtree below one node with kSplit squares on the path. Everything play does
// below such a node depends only on the node's path, so a thread can walk it with a search
// state of its own, its own jumps and tours counted from zero. The splitter walks only the
// nodes above the units, as play would, and counts those calls itself; numbered in its order,
// the units' tours, concatenated, are play's tours in play's order, and play's jumps is the
// splitter's calls plus the units' calls.
#ifndef HOPPATH_SEARCH_SPLIT_H_
#define HOPPATH_SEARCH_SPLIT_H_

#include <cstdint>

namespace hoppath {

// 20 squares free below a unit: in the first million tours from A8 a unit has 56 tours on
// average and 6,000 at most, and the splitter's share of the calls is 0.01%.
constexpr int kSplit = 44;

struct splitter {
  int32_t path[kSplit];
  int next[kSplit];  // the successor of path[d] to try next
  uint64_t used;     // squares on the path, bit s - 1 for square s
  int depth;
  int base;        // squares on the path before the search began; the splitter stays below them
  uint64_t calls;  // calls of play above the units, play(start) included
  bool done;
};

// Starts where play(start) would, below path[0..k-1]. k + 1 must be less than kSplit.
void split_begin(splitter& s, const int32_t* path, int32_t k, int32_t start);

// The path of the next unit in play's order (kSplit squares), or false when none is left.
bool next_unit(splitter& s, int32_t* path);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_SPLIT_H_
