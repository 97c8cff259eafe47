#include "search/tour_search.h"

#include "board/board.h"
#include "search/prune.h"

namespace hoppath {

#ifdef HOPPATH_COUNT_NODES
uint64_t tours_nodes;
#endif

namespace {

// A table computed once, as the program is loaded, before any thread starts; only read after.
struct attack_table {
  uint64_t of[65];
  attack_table() {
    for (int32_t s = 0; s <= 64; ++s) {
      of[s] = 0;
      for (const int32_t* t = list[s]; *t != 0; ++t) of[s] |= square_bit(*t);
    }
  }
};
const attack_table attacks;

// The benchmark builds this file with HOPPATH_COUNT_NODES to count the nodes the search
// enters; the program never counts them.
#ifdef HOPPATH_COUNT_NODES
#define HOPPATH_NODE() ++tours_nodes
#else
#define HOPPATH_NODE()
#endif

constexpr int32_t kLevelDepth[kLevels] = {63 - kLevelFree[0], 63 - kLevelFree[1]};

}  // namespace

tour_search::tour_search(tour_cache* cache, int32_t last_depth)
    : cache_(cache), last_(last_depth) {}

void tour_search::count_neighbours(int32_t d) {
  const neighbours n = count_free_neighbours(free_[d]);
  n1_[d] = n.n1;
  n2_[d] = n.n2;
  n3_[d] = n.n3;
  next_[d] = 0;
}

void tour_search::start(const int32_t* path, int32_t n) {
  uint64_t used = 0;
  for (int32_t i = 0; i < n; ++i) {
    moves_[i] = path[i];
    used |= square_bit(path[i]);
  }
  base_ = d_ = n - 1;
  free_[d_] = ~used;
  for (bool& k : keeping_) k = false;
  cached_ = cache_ != nullptr && last_ == 63 && cache_->ready();
  leave_ = false;
  step_ = step::root;
}

bool tour_search::resume(const int32_t* path, int32_t n, const int32_t* last) {
  step_ = step::done;
  uint64_t used = 0;
  for (int32_t i = 0; i <= last_; ++i) {
    const int32_t s = last[i];
    if (s < 1 || s > 64 || (used & square_bit(s)) != 0 || (i < n && s != path[i])) return false;
    if (i > 0 && (attacks.of[last[i - 1]] & square_bit(s)) == 0) return false;
    used |= square_bit(s);
  }
  start(path, n);
  // Every node on last's path below the root stands where play stands when it hands last
  // out: its successors up to the one on last's path have been tried.
  uint64_t free = free_[base_];
  for (int32_t d = base_; d <= last_; ++d) {
    moves_[d] = last[d];
    if (d > base_) free &= ~square_bit(last[d]);
    free_[d] = free;
    if (d == last_) break;
    count_neighbours(d);
    int32_t j = 0;
    while (list[last[d]][j] != last[d + 1]) ++j;
    next_[d] = j + 1;
  }
  // The subtrees on the path are walked only in part, so none of them is kept.
  d_ = last_;
  leave_ = true;
  step_ = step::walk;
  return true;
}

// The completions of every subtree being kept, from the tour now in moves_, for the levels
// above `below`.
void tour_search::add_completions(int32_t below) {
  for (int32_t level = 0; level < below; ++level) {
    if (!keeping_[level]) continue;
    tour_completion c;
    const int32_t* tail = moves_ + kLevelDepth[level] + 1;
    for (int32_t i = 0; i < kLevelFree[level]; ++i) c.squares[i] = static_cast<uint8_t>(tail[i]);
    cache_->add(level, c);
  }
}

// Enters the node moves_[d] with free_[d] set.
inline tour_search::entered tour_search::enter(int32_t d) {
  HOPPATH_NODE();
  if (d >= last_) {
    if (cached_) add_completions(kLevels);
    return entered::tour;
  }
  if (cached_) {
    for (int32_t level = 0; level < kLevels; ++level) {
      if (d != kLevelDepth[level]) continue;
      kept k;
      if (cache_->find(level, moves_[d], free_[d], &k)) {
        if (k.count == 0) return entered::dead;
        replay_level_ = level;
        pos_ = k.start;
        end_ = k.start + k.count;
        step_ = step::replay;
        return entered::tour;
      }
      cache_->begin(level);
      keeping_[level] = true;
    }
  }
  count_neighbours(d);
  // The slots of the successors are far out in memory: start loading them a level early.
  if (cached_) {
    for (int32_t level = 0; level < kLevels; ++level) {
      if (d + 1 != kLevelDepth[level]) continue;
      for (const int32_t* t = list[moves_[d]]; *t != 0; ++t) {
        if ((free_[d] & square_bit(*t)) != 0) {
          cache_->prefetch(level, *t, free_[d] & ~square_bit(*t));
        }
      }
    }
  }
  return entered::inner;
}

bool tour_search::next() {
  switch (step_) {
    case step::done:
      return false;
    case step::root:
      step_ = step::walk;
      switch (enter(d_)) {
        case entered::tour:
          if (step_ == step::walk) {
            leave_ = true;
            return true;
          }
          break;  // the replay hands it out
        case entered::dead:
          leave_ = true;
          break;
        case entered::inner:
          break;
      }
      break;
    case step::replay:
    case step::walk:
      break;
  }
  for (;;) {
    if (step_ == step::replay) {
      if (pos_ != end_) {
        const int32_t level = replay_level_;
        const tour_completion& c = cache_->at(level, pos_++);
        int32_t* tail = moves_ + kLevelDepth[level] + 1;
        for (int32_t i = 0; i < kLevelFree[level]; ++i) tail[i] = c.squares[i];
        add_completions(level);
        return true;
      }
      step_ = step::walk;
      leave_ = true;
    }
    if (leave_) {
      leave_ = false;
      for (int32_t level = 0; level < kLevels; ++level) {
        if (keeping_[level] && d_ == kLevelDepth[level]) {
          cache_->keep(level, moves_[d_], free_[d_]);
          keeping_[level] = false;
        }
      }
      if (--d_ < base_) {
        step_ = step::done;
        return false;
      }
    }
    // The next successor of moves_[d_] that is free and can still lead to a tour.
    const int32_t d = d_;
    const int32_t* row = list[moves_[d]];
    const uint64_t free = free_[d];
    int32_t j = next_[d];
    int32_t to;
    while ((to = row[j]) != 0) {
      ++j;
      const uint64_t b = square_bit(to);
      if ((free & b) != 0 && completable(free & ~b, attacks.of[to], {n1_[d], n2_[d], n3_[d]})) {
        break;
      }
    }
    if (to == 0) {
      leave_ = true;
      continue;
    }
    next_[d] = j;
    d_ = d + 1;
    moves_[d + 1] = to;
    free_[d + 1] = free & ~square_bit(to);
    switch (enter(d + 1)) {
      case entered::tour:
        if (step_ == step::replay) continue;
        leave_ = true;
        return true;
      case entered::dead:
        leave_ = true;
        continue;
      case entered::inner:
        continue;
    }
  }
}

}  // namespace hoppath
