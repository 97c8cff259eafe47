#include "collisions/slot_table.h"

#include <cstdlib>
#include <cstring>

#include "base/huge.h"

namespace hoppath {

namespace {

// 65 bytes more than the counters need, so that the next 64-byte boundary strictly above the
// block still leaves room for all of them.
uint32_t* from_malloc() {
  auto* raw = static_cast<unsigned char*>(std::malloc(kTableBytes + 65));
  if (raw == nullptr) return nullptr;
  const auto addr = reinterpret_cast<uintptr_t>(raw);
  auto* slots = reinterpret_cast<uint32_t*>(raw + (64 - addr % 64));
  std::memset(slots, 0, kTableBytes);
  return slots;
}

uint32_t* from_mmap() {
  return static_cast<uint32_t*>(map_huge(kTableBytes));
}

bool obtain(slot_table& table, uint32_t* (*source)(), bool packed) {
  uint32_t* slots = source();
  if (slots == nullptr) return false;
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

}  // namespace hoppath
