// The fast engine's counters: the same 2^26 counters wrapping at 2^32, stored by byte rank.
//
// A report interval adds one derivative per slot on average, so for a long time almost every
// counter fits in a byte. The table's 256 MiB block therefore holds the low bytes of all
// counters first (64 MiB), then their middle 16 bits (128 MiB), then their top bytes (64 MiB).
// An increment that carries out of a low byte adds one to the middle part, and one out of
// that to the top byte: the counter is top << 24 | mid << 8 | low, wrapping exactly as a
// 32-bit counter does. Only the low bytes are touched until counters pass 255, so increments
// sorted by slot share cache lines four times as often as 32-bit counters would, and a
// report reads a quarter of the memory.
//
// Each bucket of 2^16 slots records how far its carries have reached, so that scans read the
// middle and top parts only where they can be non-zero.
#ifndef HOPPATH_COLLISIONS_PACKED_H_
#define HOPPATH_COLLISIONS_PACKED_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

inline uint8_t* low_part(const slot_table& t) {
  return reinterpret_cast<uint8_t*>(t.slots);
}
inline uint16_t* mid_part(const slot_table& t) {
  return reinterpret_cast<uint16_t*>(low_part(t) + kSlots);
}
inline uint8_t* top_part(const slot_table& t) {
  return low_part(t) + 3 * kSlots;
}

// The rare half of an increment: the low byte of `slot` has just wrapped to 0.
void carry(slot_table& t, uint32_t slot);

// Carries noted as the low bytes wrap, their middle parts fetched then, and taken a batch at a
// time: late in a run about one increment in 256 carries, and a bucket's
// middle parts (128 KiB) are not in the cache as its low bytes are, so each carry taken at
// once waited for memory on its own.
class carries {
 public:
  explicit carries(slot_table& t) : t_(t) {}
  ~carries() { take(); }
  carries(const carries&) = delete;
  carries& operator=(const carries&) = delete;

  void add(uint32_t slot) {
    __builtin_prefetch(mid_part(t_) + slot, 1);
    slots_[n_++] = slot;
    if (n_ == kBatch) take();
  }
  void take();

 private:
  static constexpr int kBatch = 64;
  slot_table& t_;
  int n_ = 0;
  uint32_t slots_[kBatch];
};

// Adds one to the counter of `slot`.
inline void bump(slot_table& t, uint32_t slot) {
  if (++low_part(t)[slot] == 0) carry(t, slot);
}

// Adds one to the counters first | (off[j] ^ x), j < n, which all lie in the bucket that
// starts at slot `first`: the way increments sorted by bucket are applied.
void add_offsets(slot_table& t, uint32_t first, const uint16_t* off, uint32_t n, uint16_t x);

// The counter of slot i, in either layout.
uint32_t counter(const slot_table& t, size_t i);

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_PACKED_H_
