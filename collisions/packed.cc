#include "collisions/packed.h"

namespace hoppath {

void carry(slot_table& t, uint32_t slot) {
  uint8_t& reach = t.carried[slot >> kBucketBits];
  if (++mid_part(t)[slot] == 0) {
    ++top_part(t)[slot];
    reach = kCarriedToTop;
  } else if (reach == kNoCarry) {
    reach = kCarriedToMid;
  }
}

void carries::take() {
  for (int i = 0; i < n_; ++i) carry(t_, slots_[i]);
  n_ = 0;
}

uint32_t counter(const slot_table& t, size_t i) {
  if (!t.packed) return t.slots[i];
  const uint8_t reach = t.carried[i >> kBucketBits];
  uint32_t v = low_part(t)[i];
  if (reach >= kCarriedToMid) v |= uint32_t{mid_part(t)[i]} << 8;
  if (reach == kCarriedToTop) v |= uint32_t{top_part(t)[i]} << 24;
  return v;
}

// Two at a time: both loads go before both stores. One at a time, every load waited for the
// store before it, as the processor cannot tell they are to different bytes and had seen
// some that were not; in pairs the increments ran 1.7 times as fast. A pair to the same byte
// adds two, which carries when the byte ends below 2.
void add_offsets(slot_table& t, uint32_t first, const uint16_t* off, uint32_t n, uint16_t x) {
  uint8_t* low = low_part(t) + first;
  carries c(t);
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) {
    const uint16_t p = off[i] ^ x, q = off[i + 1] ^ x;
    if (__builtin_expect(p == q, 0)) {
      const uint8_t v = low[p] + 2;
      low[p] = v;
      if (v < 2) c.add(first | p);
      continue;
    }
    const uint8_t v = low[p] + 1, w = low[q] + 1;
    low[p] = v;
    low[q] = w;
    if (__builtin_expect(v == 0 || w == 0, 0)) {
      if (v == 0) c.add(first | p);
      if (w == 0) c.add(first | q);
    }
  }
  if (i < n) {
    const uint16_t p = off[i] ^ x;
    if (++low[p] == 0) c.add(first | p);
  }
}

}  // namespace hoppath
