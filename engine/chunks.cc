#include "engine/chunks.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace hoppath {
namespace {

constexpr size_t kSlab = 64;  // chunks a slab

}  // namespace

chunk_pool::chunk_pool(size_t most, int reserve) {
  lock_guard lock(mu_);
  // Room for every chunk there is, so that a chunk coming back never allocates.
  free_.reserve(most);
  slabs_.reserve(most / kSlab + 1);
  while (made_ < size_t(reserve) && add_slab()) {
  }
}

// The pool grows as long as memory can be had: the tours waiting are bounded by the dealer,
// but how many chunks they fill depends on how many units share them, and a pool that ran dry
// while the oldest unit needed a chunk would hold every other unit behind it for good.
bool chunk_pool::add_slab() {
  if (scarce()) return false;
  if (made_ + kSlab > free_.capacity()) {
    try {
      free_.reserve(2 * free_.capacity());  // every chunk fits when all come back
      slabs_.reserve(2 * slabs_.capacity());
    } catch (const std::exception&) {
      scarce_.store(true, std::memory_order_release);
      return false;
    }
  }
  chunk* slab = new (std::nothrow) chunk[kSlab];
  if (slab == nullptr) {
    scarce_.store(true, std::memory_order_release);
    return false;
  }
  slabs_.emplace_back(slab);
  for (size_t c = 0; c < kSlab; ++c) free_.push_back(&slab[c]);
  made_ += kSlab;
  return true;
}

size_t chunk_pool::take_free(chunk** to, size_t want) {
  const size_t n = std::min(free_.size(), want);
  std::copy(free_.end() - n, free_.end(), to);
  free_.resize(free_.size() - n);
  return n;
}

void chunk_pool::give(chunk* const* c, size_t n) {
  if (n == 0) return;
  lock_guard lock(mu_);
  free_.insert(free_.end(), c, c + n);
  if (waiting_ != 0) returned_.notify_all();
}

}  // namespace hoppath
