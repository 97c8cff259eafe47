// The subtree cache of walk: what the search below a square found, kept to be replayed.
//
// Below a square with exactly kCacheFree squares still free, everything play does depends
// only on that square and the set of free squares: which successors it tries, in which
// order, which of them end in tours and how many calls each branch takes. The path above
// matters to none of it. So the search below such a node, once walked, can be kept as its
// completions (the squares that finish each tour, in the order play finds them) with the
// count of calls the subtree makes up to each completion and in all. Meeting the same square
// and free set again, walk hands out the same tours in the same order and sets jumps to the
// count play would have at each, without walking the subtree again; a target met inside
// stops at exactly that completion.
//
// The store is bounded: a direct-mapped table of subtrees and a ring of completions. A new
// subtree takes the slot of whatever hashed there before, and the ring overwrites its oldest
// completions, which makes the subtrees that pointed there unusable. Subtrees with more
// completions than kMaxCompletions are not kept.
#ifndef HOPPATH_SEARCH_WALK_CACHE_H_
#define HOPPATH_SEARCH_WALK_CACHE_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

constexpr int32_t kCacheFree = 14;
constexpr uint32_t kMaxCompletions = 4096;

// One tour below a cached square: the calls in the subtree up to its last square (the low
// kCallBits bits of step), the first of its squares that differs from the previous
// completion's (the high bits of step; the squares before it are not stored again) and the
// squares after the cached one, in order.
constexpr int32_t kCallBits = 27;
struct walk_completion {
  uint32_t step;
  uint8_t squares[kCacheFree];

  uint32_t calls() const { return step & ((uint32_t{1} << kCallBits) - 1); }
  int32_t from() const { return static_cast<int32_t>(step >> kCallBits); }
};

// A cached subtree: count completions from the ring position start, and its calls in all.
struct subtree {
  uint64_t start;
  uint32_t count;
  uint32_t calls;
};

// One search's cache. Its memory is mapped by the first ready() and unmapped by release() or
// the destructor.
class walk_cache {
 public:
  walk_cache() = default;
  walk_cache(const walk_cache&) = delete;
  walk_cache& operator=(const walk_cache&) = delete;
  ~walk_cache() { release(); }

  // Maps the memory on the first call; false if it was refused (then it stays refused until
  // release). Every other function needs a true ready() first.
  bool ready();
  void release();

  // Starts loading the slot that find(square, free) will read.
  void prefetch(int32_t square, uint64_t free) const;

  // Finds the subtree below square with the free squares free.
  bool find(int32_t square, uint64_t free, subtree* found) const;
  const walk_completion& at(uint64_t position) const;

  // Keeping a subtree while it is walked: begin, an add per tour (calls counted from the
  // subtree's square, squares the kCacheFree after it), then keep with its calls in all when
  // it is exhausted. A subtree left unfinished is simply never kept.
  void begin();
  void add(uint64_t calls, int32_t from, const int32_t* squares);
  void keep(int32_t square, uint64_t free, uint64_t calls);

 private:
  struct slot;
  enum class state { unmapped, mapped, refused };

  slot& slot_of(int32_t square, uint64_t free) const;

  state now_ = state::unmapped;
  void* memory_ = nullptr;
  slot* slots_ = nullptr;
  walk_completion* ring_ = nullptr;
  uint64_t ring_size_ = 0;
  size_t bytes_ = 0;
  uint64_t written_ = 0;  // completions ever written to the ring

  // What is being kept: where its completions start, how many so far, and whether too many.
  uint64_t begun_ = 0;
  uint64_t added_ = 0;
};

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_WALK_CACHE_H_
