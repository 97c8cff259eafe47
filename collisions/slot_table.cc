/*
 * Obtains and releases slot-table counters; `packed` records which source supplied them, and
 * release_slot_table picks free or unmap_huge by it, so the flag must not change while the
 * counters are held.
 */
#include "collisions/slot_table.h"

#include <cstdlib>
#include <cstring>

#include "base/huge.h"

namespace hoppath {

namespace {

uint32_t* from_malloc() {
  auto* slots = static_cast<uint32_t*>(std::aligned_alloc(64, kTableBytes));
  if (slots == nullptr) return nullptr;
  std::memset(slots, 0, kTableBytes);
  return slots;
}

uint32_t* from_mmap() {
  return static_cast<uint32_t*>(map_huge(kTableBytes));
}

bool obtain(slot_table& table, uint32_t* (*source)(), bool packed) {
  uint32_t* slots = source();
  if (slots == nullptr) return false;
  // This clears the statistics and carry marks, and slots and packed too, so both are set after
  // it.
  table = {};
  table.slots = slots;
  table.packed = packed;
  return true;
}

}  // namespace

bool allocate_slot_table(slot_table& table) {
  return obtain(table, from_malloc, false);
}
bool map_slot_table(slot_table& table) {
  return obtain(table, from_mmap, true);
}

void release_slot_table(slot_table& table) {
  if (table.slots == nullptr) return;
  if (table.packed) {
    unmap_huge(table.slots, kTableBytes);
  } else {
    std::free(table.slots);
  }
  table.slots = nullptr;
}

}  // namespace hoppath
