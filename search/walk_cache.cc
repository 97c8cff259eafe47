#include "search/walk_cache.h"

#include <sys/mman.h>

#include <cstddef>

namespace hoppath {
namespace {

// The size of each cache: 2^kBits subtrees, a quarter as many completions.
constexpr int32_t kBits = 20;

// A kept subtree: its free squares, its calls in all, and in where its ring position (the
// high bits), its count of completions and its square (0 while the slot is empty).
struct slot {
  uint64_t free;
  uint64_t where;
  uint32_t calls;
};
constexpr int32_t kSquareBits = 7;
constexpr int32_t kCountBits = 13;
static_assert(kMaxCompletions < (1u << kCountBits));
static_assert(kCacheFree < (1 << (32 - kCallBits)));

enum class state { unmapped, mapped, refused };
// Each thread that walks keeps a cache of its own.
thread_local state now = state::unmapped;
thread_local void* memory;
thread_local slot* slots;
thread_local walk_completion* ring;
thread_local uint64_t ring_size;
thread_local size_t bytes;
thread_local uint64_t written;  // completions ever written to the ring

// What is being kept: where its completions start, how many so far, and whether too many.
thread_local uint64_t begun;
thread_local uint64_t added;

slot& slot_of(int32_t square, uint64_t free) {
  const uint64_t h = (free ^ static_cast<uint64_t>(square)) * 0x9e3779b97f4a7c15u;
  return slots[h >> (64 - kBits)];
}

}  // namespace

bool cache_ready() {
  if (now == state::unmapped) {
    ring_size = uint64_t{1} << (kBits - 2);
    bytes = (size_t{1} << kBits) * sizeof(slot) + ring_size * sizeof(walk_completion);
    memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      now = state::refused;
    } else {
      now = state::mapped;
      slots = static_cast<slot*>(memory);
      ring = reinterpret_cast<walk_completion*>(slots + (size_t{1} << kBits));
      written = 0;
    }
  }
  return now == state::mapped;
}

void cache_release() {
  if (now == state::mapped) munmap(memory, bytes);
  now = state::unmapped;
}

void cache_prefetch(int32_t square, uint64_t free) {
  __builtin_prefetch(&slot_of(square, free));
}

bool cache_find(int32_t square, uint64_t free, subtree* found) {
  const slot& s = slot_of(square, free);
  if (s.free != free || static_cast<int32_t>(s.where & ((1u << kSquareBits) - 1)) != square) {
    return false;
  }
  const uint32_t count = (s.where >> kSquareBits) & ((1u << kCountBits) - 1);
  const uint64_t start = s.where >> (kSquareBits + kCountBits);
  // The ring has overwritten the completions of a subtree once written - start > ring_size.
  if (count != 0 && written - start > ring_size) return false;
  *found = {start, count, s.calls};
  return true;
}

const walk_completion& cache_at(uint64_t position) {
  return ring[position & (ring_size - 1)];
}

void cache_begin() {
  begun = written;
  added = 0;
}

void cache_add(uint64_t calls, int32_t from, const int32_t* squares) {
  if (++added > kMaxCompletions) return;
  walk_completion& c = ring[written++ & (ring_size - 1)];
  c.step = static_cast<uint32_t>(calls) | static_cast<uint32_t>(from) << kCallBits;
  for (int32_t i = 0; i < kCacheFree; ++i) c.squares[i] = static_cast<uint8_t>(squares[i]);
}

void cache_keep(int32_t square, uint64_t free, uint64_t calls) {
  // Every completion's calls are at most the subtree's.
  if (added > kMaxCompletions || calls >> kCallBits != 0) return;
  const uint64_t where =
      begun << (kSquareBits + kCountBits) | added << kSquareBits | static_cast<uint64_t>(square);
  slot_of(square, free) = {free, where, static_cast<uint32_t>(calls)};
}

}  // namespace hoppath
