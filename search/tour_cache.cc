#include "search/tour_cache.h"

#include <sys/mman.h>

#include "base/huge.h"

namespace hoppath {
namespace {

constexpr int32_t kSquareBits = 7;
constexpr int32_t kCountBits = 16;
constexpr int32_t kMinBits = 8;
constexpr int32_t kMaxBits = 22;

// Both levels: 2^bits slots of 16 bytes and 2^(bits-1) completions of 16 bytes each.
size_t size_for(int32_t bits) {
  return kLevels * (size_t{1} << bits) * 24;
}

}  // namespace

tour_cache::tour_cache(size_t budget) {
  int32_t b = kMaxBits;
  while (b > kMinBits && size_for(b) > budget) --b;
  bits_ = b;
  shift_ = 64 - b;
  ring_mask_ = (uint64_t{1} << (b - 1)) - 1;
  // A subtree may fill at most half its ring, so that its own completions are intact when it
  // is kept.
  max_count_ = static_cast<uint32_t>(uint64_t{1} << (b - 2));
  if (max_count_ >= (uint32_t{1} << kCountBits)) max_count_ = (uint32_t{1} << kCountBits) - 1;
  bytes_ = size_for(b);
}

tour_cache::~tour_cache() {
  if (state_ == state::mapped) munmap(memory_, bytes_);
}

bool tour_cache::ready() {
  if (state_ == state::unmapped) {
    // In 2 MiB pages: the slots are read at random, and with 4 KiB pages most reads, and the
    // loads started ahead of them, first waited for a page walk.
    memory_ = map_huge(bytes_);
    if (memory_ == nullptr) {
      state_ = state::refused;
    } else {
      state_ = state::mapped;
      const size_t slots = size_t{1} << bits_;
      char* p = static_cast<char*>(memory_);
      for (int32_t level = 0; level < kLevels; ++level) {
        slots_[level] = reinterpret_cast<slot*>(p);
        p += slots * sizeof(slot);
        ring_[level] = reinterpret_cast<tour_completion*>(p);
        p += slots / 2 * sizeof(tour_completion);
      }
    }
  }
  return state_ == state::mapped;
}

bool tour_cache::find(int32_t level, int32_t square, uint64_t free, kept* found) {
  const slot& s = slot_of(level, square, free);
  const uint64_t w = s.where;
  if (s.free != free || static_cast<int32_t>(w & ((1u << kSquareBits) - 1)) != square) {
    ++stats_.misses;
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(w >> kSquareBits) & ((1u << kCountBits) - 1);
  const uint64_t start = w >> (kSquareBits + kCountBits);
  // Position p of a ring is overwritten once more than ring size completions follow it.
  if (count != 0 && written_[level] - start > ring_mask_ + 1) {
    ++stats_.misses;
    return false;
  }
  ++stats_.hits;
  *found = {start, count};
  return true;
}

void tour_cache::keep(int32_t level, int32_t square, uint64_t free) {
  if (added_[level] > max_count_) {
    ++stats_.dropped;
    return;
  }
  ++stats_.stored;
  slot_of(level, square, free) = {free, begun_[level] << (kSquareBits + kCountBits) |
                                            added_[level] << kSquareBits |
                                            static_cast<uint64_t>(square)};
}

}  // namespace hoppath
