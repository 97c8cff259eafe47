// The fast search: a producer of exactly the tours play finds, in play's order, one at a time.
//
// It walks the same tree as play, over bitboards, but leaves out every subtree that cannot
// hold a complete tour (the rules are in search/prune.h) and replays subtrees it has walked
// before from a tour_cache. It does not count play's calls: those are needed only when a
// search is exhausted, and search/calls.h counts them then.
//
// One object belongs to one thread.
#ifndef HOPPATH_SEARCH_TOUR_SEARCH_H_
#define HOPPATH_SEARCH_TOUR_SEARCH_H_

#include <cstdint>

#include "search/tour_cache.h"

namespace hoppath {

class tour_search {
 public:
  // cache may be null, or one whose memory is refused: the search then walks every subtree.
  // With last_depth below 63 the search hands out the paths of last_depth + 1 squares that
  // play enters, in play's order, leaving out those below which no tour can be completed
  // (the splitter of the parallel engine); the cache is then not used.
  explicit tour_search(tour_cache* cache, int32_t last_depth = 63);

  // Searches below path[0..n-1] (1 <= n <= 64, distinct squares, each a knight's move from
  // the one before): the tours that play(path[n - 1]) finds with path[0..n-2] on its path.
  void start(const int32_t* path, int32_t n);

  // As start, but hands out only the tours play finds after `last`, a tour (or with
  // last_depth < 63, a path of last_depth + 1 squares) whose first n squares are path: the
  // search goes on as if it had just handed out `last`. False, with nothing to hand out, if
  // last does not begin with path or is not a knight's path over distinct squares.
  bool resume(const int32_t* path, int32_t n, const int32_t* last);

  // Writes the next tour to squares() and returns true, or returns false when the search is
  // exhausted (and from then on).
  bool next();

  // The current tour: squares()[0..last_depth].
  const int32_t* squares() const { return moves_; }

  // Without a cache, between two calls of next: the paths handed out from now on end at
  // last_depth, or shallower where the search has yet to leave a deeper node. The order of
  // the tours below them is not changed: a node at last_depth is handed out in the place
  // where play would enter it.
  void set_last_depth(int32_t last_depth) { last_ = last_depth; }

  // The squares on the path handed out last.
  int32_t depth() const { return d_ + 1; }

 private:
  enum class step { root, walk, replay, done };
  enum class entered { inner, tour, dead };

  entered enter(int32_t d);
  void add_completions(int32_t below);
  void count_neighbours(int32_t d);

  tour_cache* cache_;
  int32_t last_;
  int32_t base_;  // the depth of path[n - 1]
  int32_t d_;     // the depth of the deepest square on the path
  step step_ = step::done;
  bool leave_ = false;  // the node at d_ is finished: leave it before anything else
  bool cached_ = false;
  // Replaying: completions [pos_, end_) of level replay_level_'s ring.
  int32_t replay_level_;
  uint64_t pos_, end_;
  bool keeping_[kLevels] = {};

  int32_t moves_[64];
  // Per depth d, for the node moves_[d]: the squares free below it, those of them with at
  // least one, two and three free neighbours, and the index in its successor row of the next
  // successor to try.
  uint64_t free_[64];
  uint64_t n1_[64], n2_[64], n3_[64];
  int32_t next_[64];
};

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_TOUR_SEARCH_H_
