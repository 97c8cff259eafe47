#include "search/walk_cache.h"

#include <sys/mman.h>

#include <cstddef>

namespace hoppath {
namespace {

// The size of each cache: 2^kBits subtrees, a quarter as many completions.
constexpr int32_t kBits = 20;

constexpr int32_t kSquareBits = 7;
constexpr int32_t kCountBits = 13;
static_assert(kMaxCompletions < (1u << kCountBits));
static_assert(kCacheFree < (1 << (32 - kCallBits)));

}  // namespace

// A kept subtree: its free squares, its calls in all, and in where its ring position (the
// high bits), its count of completions and its square (0 while the slot is empty).
struct walk_cache::slot {
  uint64_t free;
  uint64_t where;
  uint32_t calls;
};

walk_cache::slot& walk_cache::slot_of(int32_t square, uint64_t free) const {
  const uint64_t h = (free ^ static_cast<uint64_t>(square)) * 0x9e3779b97f4a7c15u;
  return slots_[h >> (64 - kBits)];
}

bool walk_cache::ready() {
  if (now_ == state::unmapped) {
    ring_size_ = uint64_t{1} << (kBits - 2);
    bytes_ = (size_t{1} << kBits) * sizeof(slot) + ring_size_ * sizeof(walk_completion);
    memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) {
      now_ = state::refused;
    } else {
      now_ = state::mapped;
      slots_ = static_cast<slot*>(memory_);
      ring_ = reinterpret_cast<walk_completion*>(slots_ + (size_t{1} << kBits));
      written_ = 0;
    }
  }
  return now_ == state::mapped;
}

void walk_cache::release() {
  if (now_ == state::mapped) munmap(memory_, bytes_);
  now_ = state::unmapped;
}

void walk_cache::prefetch(int32_t square, uint64_t free) const {
  __builtin_prefetch(&slot_of(square, free));
}

bool walk_cache::find(int32_t square, uint64_t free, subtree* found) const {
  const slot& s = slot_of(square, free);
  if (s.free != free || static_cast<int32_t>(s.where & ((1u << kSquareBits) - 1)) != square) {
    return false;
  }
  const uint32_t count = (s.where >> kSquareBits) & ((1u << kCountBits) - 1);
  const uint64_t start = s.where >> (kSquareBits + kCountBits);
  // The ring has overwritten the completions of a subtree once written - start > ring_size.
  if (count != 0 && written_ - start > ring_size_) return false;
  *found = {start, count, s.calls};
  return true;
}

const walk_completion& walk_cache::at(uint64_t position) const {
  return ring_[position & (ring_size_ - 1)];
}

void walk_cache::begin() {
  begun_ = written_;
  added_ = 0;
}

void walk_cache::add(uint64_t calls, int32_t from, const int32_t* squares) {
  if (++added_ > kMaxCompletions) return;
  walk_completion& c = ring_[written_++ & (ring_size_ - 1)];
  c.step = static_cast<uint32_t>(calls) | static_cast<uint32_t>(from) << kCallBits;
  for (int32_t i = 0; i < kCacheFree; ++i) c.squares[i] = static_cast<uint8_t>(squares[i]);
}

void walk_cache::keep(int32_t square, uint64_t free, uint64_t calls) {
  // Every completion's calls are at most the subtree's.
  if (added_ > kMaxCompletions || calls >> kCallBits != 0) return;
  const uint64_t where =
      begun_ << (kSquareBits + kCountBits) | added_ << kSquareBits | static_cast<uint64_t>(square);
  slot_of(square, free) = {free, where, static_cast<uint32_t>(calls)};
}

}  // namespace hoppath
