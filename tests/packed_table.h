// Tables for the tests of the counters: zeroed by calloc, whose pages cost nothing until
// written, in either layout, and counters stored as increments would leave them.
#ifndef HOPPATH_TESTS_PACKED_TABLE_H_
#define HOPPATH_TESTS_PACKED_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "collisions/packed.h"
#include "collisions/slot_table.h"

namespace hoppath {

struct Table {
  explicit Table(bool packed) {
    t.slots = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
    t.packed = packed;
  }
  ~Table() { std::free(t.slots); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  slot_table t{};
};

// Stores v as a packed counter, with its bucket's carry mark raised as increments would.
inline void put(slot_table& t, size_t i, uint32_t v) {
  low_part(t)[i] = static_cast<uint8_t>(v);
  mid_part(t)[i] = static_cast<uint16_t>(v >> 8);
  top_part(t)[i] = static_cast<uint8_t>(v >> 24);
  uint8_t& reach = t.carried[i >> kBucketBits];
  if (v >> 24 != 0) {
    reach = kCarriedToTop;
  } else if (v >> 8 != 0 && reach == kNoCarry) {
    reach = kCarriedToMid;
  }
}

}  // namespace hoppath

#endif  // HOPPATH_TESTS_PACKED_TABLE_H_
