#include "collisions/slot_table.h"

#include <cstdlib>
#include <cstring>

#include "text/out.h"

namespace hoppath {

slot_table tables[kFunctions];
const char* const function_names[kFunctions] = {"FNV1A_Vandrel", "CRC32K1_8slice", "CRC32K2_8slice",
                                                "CRC32C1_8slice", "CRC32C2_8slice"};

bool allocate_slot_table(slot_table& table) {
  constexpr size_t kBytes = kSlots * sizeof(uint32_t);
  out("Allocating HASH memory %luMB ... ", static_cast<unsigned long>(kBytes >> 20));
  // 65 bytes more than the counters need, so that the next 64-byte boundary strictly above
  // the block still leaves room for all of them. The block is never freed.
  auto* raw = static_cast<unsigned char*>(std::malloc(kBytes + 65));
  if (raw == nullptr) {
    out("\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n");
    return false;
  }
  const auto addr = reinterpret_cast<uintptr_t>(raw);
  table.slots = reinterpret_cast<uint32_t*>(raw + (64 - addr % 64));
  out("OK\n");
  std::memset(table.slots, 0, kBytes);
  return true;
}

}  // namespace hoppath
