// The completions cache of the fast search (search/tour_search.h): what the search below a node
// found, kept so that meeting the node again replays it instead of walking it.
//
// Below a node with a given number of squares still free, everything the search does depends
// only on the node's square and the set of free squares: which successors it tries, in which
// order, which are skipped and which end in tours. The path above matters to none of it. So
// the subtree, once walked to its end, can be kept as its completions (the squares that finish
// each tour, in the order they were found), or as a "no tour" mark when it holds none; meeting
// the same square and free set again hands out the same tours in the same order.
//
// Subtrees are kept at two depths (kLevelFree squares free below the node). Each depth has a
// direct-mapped table of subtrees and a ring of completions: a new subtree takes the slot of
// whatever hashed there before, and the ring overwrites its oldest completions, which makes
// the subtrees that pointed there unusable (their slot is then ignored). The memory is one
// anonymous mapping of a fixed size, touched only as it is used; if the mapping is refused the
// cache is simply absent and the search walks every subtree.
//
// A cache belongs to one search thread; nothing in it is shared.
#ifndef HOPPATH_SEARCH_TOUR_CACHE_H_
#define HOPPATH_SEARCH_TOUR_CACHE_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

constexpr int32_t kLevels = 2;
// Free squares below the nodes kept at each level; level 0 nodes lie above level 1 nodes.
constexpr int32_t kLevelFree[kLevels] = {14, 10};

// The squares after a kept node, in order; the bytes past its level's count are unused.
struct tour_completion {
  uint8_t squares[16];
};

// A kept subtree: count completions from position start of its level's ring (0: no tour).
struct kept {
  uint64_t start;
  uint32_t count;
};

// What the cache did, for tests and benchmarks.
struct cache_stats {
  uint64_t hits;     // subtrees replayed or skipped as "no tour"
  uint64_t misses;   // lookups that found nothing usable
  uint64_t stored;   // subtrees kept
  uint64_t dropped;  // subtrees too large to keep
};

class tour_cache {
 public:
  // At most `budget` bytes for both levels (within 2^8 and 2^22 slots a level); nothing is
  // mapped until ready() is first called.
  explicit tour_cache(size_t budget);
  ~tour_cache();
  tour_cache(const tour_cache&) = delete;
  tour_cache& operator=(const tour_cache&) = delete;

  // Maps the memory on the first call; false if it was refused (and from then on).
  bool ready();
  size_t bytes() const { return bytes_; }
  const cache_stats& stats() const { return stats_; }

  // Starts loading the slot that find(level, square, free) will read.
  void prefetch(int32_t level, int32_t square, uint64_t free) {
    __builtin_prefetch(&slot_of(level, square, free));
  }

  // The subtree below square at `level` with the squares `free` free, if kept and intact.
  bool find(int32_t level, int32_t square, uint64_t free, kept* found);
  const tour_completion& at(int32_t level, uint64_t position) const {
    return ring_[level][position & ring_mask_];
  }

  // Keeping a subtree while it is walked: begin, add per tour (its squares after the node),
  // then keep when it is exhausted. A subtree left unfinished is never kept; beginning again
  // at the same level forgets it.
  void begin(int32_t level) {
    begun_[level] = written_[level];
    added_[level] = 0;
  }
  void add(int32_t level, const tour_completion& c) {
    if (++added_[level] <= max_count_) ring_[level][written_[level]++ & ring_mask_] = c;
  }
  void keep(int32_t level, int32_t square, uint64_t free);

 private:
  struct slot {
    uint64_t free;
    uint64_t where;  // ring start (high bits), completions (kCountBits), square (low 7 bits)
  };
  slot& slot_of(int32_t level, int32_t square, uint64_t free) {
    const uint64_t h = (free ^ static_cast<uint64_t>(square)) * 0x9e3779b97f4a7c15u;
    return slots_[level][h >> shift_];
  }

  int32_t bits_;  // log2 of slots a level; the ring holds half as many completions
  int32_t shift_;
  uint64_t ring_mask_;
  uint32_t max_count_;
  size_t bytes_;
  enum class state { unmapped, mapped, refused } state_ = state::unmapped;
  void* memory_ = nullptr;
  slot* slots_[kLevels] = {};
  tour_completion* ring_[kLevels] = {};
  uint64_t written_[kLevels] = {};  // completions ever written to each ring
  uint64_t begun_[kLevels] = {};
  uint64_t added_[kLevels] = {};
  cache_stats stats_ = {};
};

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_TOUR_CACHE_H_
