#include "collisions/slot_table.h"

#include <cstdlib>
#include <cstring>

#include "collisions/huge.h"
#include "text/out.h"

namespace hoppath {

slot_table tables[kFunctions];
const char* const function_names[kFunctions] = {"FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice",
                                                "CRC32C1_8slice", "CRC32C2_8slice"};

namespace {

constexpr size_t kBytes = kSlots * sizeof(uint32_t);

// 65 bytes more than the counters need, so that the next 64-byte boundary strictly above the
// block still leaves room for all of them.
uint32_t* from_malloc() {
  auto* raw = static_cast<unsigned char*>(std::malloc(kBytes + 65));
  if (raw == nullptr) return nullptr;
  const auto addr = reinterpret_cast<uintptr_t>(raw);
  auto* slots = reinterpret_cast<uint32_t*>(raw + (64 - addr % 64));
  std::memset(slots, 0, kBytes);
  return slots;
}

uint32_t* from_mmap() {
  return static_cast<uint32_t*>(map_huge(kBytes));
}

bool obtain(slot_table& table, uint32_t* (*source)(), bool packed) {
  out("Allocating HASH memory %luMB ... ", static_cast<unsigned long>(kBytes >> 20));
  uint32_t* slots = source();
  if (slots == nullptr) {
    out("\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n");
    return false;
  }
  table = {};
  table.slots = slots;
  table.packed = packed;
  out("OK\n");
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
