#include "engine/chunks.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace hoppath {
namespace {

constexpr size_t kSlab = 1024;  // chunks a slab: 2 MiB

}  // namespace

chunk_pool::chunk_pool(size_t most, size_t reserve, size_t kept, bool oldest_past_most)
    : most_(most),
      kept_(std::min(kept, most / 4)),
      low_(std::min(4 * kept, most / 2)),
      high_(std::max(low_, std::min(most / 16, size_t{1} << 16))),
      oldest_past_most_(oldest_past_most) {
  lock_guard lock(mu_);
  // Room for every chunk there may be, so that a chunk coming back never allocates (where
  // there is no most, room for more is made as chunks are).
  free_.reserve(std::min(most, kSlab << 8));
  slabs_.reserve(free_.capacity() / kSlab + 1);
  while (made_ < std::min(reserve, most) && add_slab(false)) {
  }
  update();
}

// The pool grows only up to its most: the run's budget. No unit is held back for it (the
// oldest takes the last chunks, and its tours are hashed as it is walked), so the budget
// costs at worst some walking of later units given up and walked again. Where the oldest
// unit's tours wait until it is walked whole, it alone grows the pool past its most.
bool chunk_pool::add_slab(bool oldest) {
  if (failed_ || (made_ >= most_ && !(oldest && oldest_past_most_))) return false;
  const size_t n = made_ >= most_ ? kSlab : std::min(kSlab, most_ - made_);
  if (made_ + n > free_.capacity()) {
    try {
      free_.reserve(2 * free_.capacity());
      slabs_.reserve(2 * slabs_.capacity());
    } catch (const std::exception&) {
      failed_ = true;
      scarce_.store(true, std::memory_order_release);
      return false;
    }
  }
  chunk* slab = n == 0 ? nullptr : new (std::nothrow) chunk[n];
  if (slab == nullptr) {
    failed_ = true;
    scarce_.store(true, std::memory_order_release);
    return false;
  }
  slabs_.emplace_back(slab);
  for (size_t c = 0; c < n; ++c) free_.push_back(&slab[c]);
  made_ += n;
  if (made_ >= most_) scarce_.store(true, std::memory_order_release);
  return true;
}

// Short from fewer than low_ free to high_ free again: in between, units walked and given up
// at once would take the chunks the oldest needs, over and over.
void chunk_pool::update() {
  if (!short_of()) {
    short_.store(scarce() && free_.size() < low_, std::memory_order_release);
  } else if (free_.size() >= high_) {
    short_.store(false, std::memory_order_release);
  }
}

size_t chunk_pool::take(chunk** to, size_t want, bool oldest) {
  lock_guard lock(mu_);
  if (free_.size() < want + kept_) add_slab(oldest && free_.empty());
  // Short, only the oldest unit takes chunks: the others are given up at once. Those made
  // past the most are the oldest's too, so that the others keep within the budget.
  const size_t keep = kept_ + (made_ > most_ ? made_ - most_ : 0);
  const size_t may = oldest                ? free_.size()
                     : short_of()          ? 0
                     : free_.size() > keep ? free_.size() - keep
                                           : 0;
  const size_t n = std::min(may, want);
  std::copy(free_.end() - n, free_.end(), to);
  free_.resize(free_.size() - n);
  update();
  return n;
}

void chunk_pool::give(chunk* const* c, size_t n) {
  if (n == 0) return;
  lock_guard lock(mu_);
  free_.insert(free_.end(), c, c + n);
  update();
}

size_t chunk_pool::made() {
  lock_guard lock(mu_);
  return made_;
}

}  // namespace hoppath
