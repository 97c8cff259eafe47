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

uint32_t counter(const slot_table& t, size_t i) {
  if (!t.packed) return t.slots[i];
  const uint8_t reach = t.carried[i >> kBucketBits];
  uint32_t v = low_part(t)[i];
  if (reach >= kCarriedToMid) v |= uint32_t{mid_part(t)[i]} << 8;
  if (reach == kCarriedToTop) v |= uint32_t{top_part(t)[i]} << 24;
  return v;
}

}  // namespace hoppath
