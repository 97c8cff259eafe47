#include "collisions/slot_table.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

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

// Maps 2 MiB more than needed and gives back the unaligned ends, so the table starts on a
// huge-page boundary and the process keeps exactly kBytes of address space for it.
uint32_t* from_mmap() {
  constexpr size_t kHuge = size_t{2} << 20;
  void* p =
      mmap(nullptr, kBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (raw + kHuge - 1) & ~(kHuge - 1);
  if (start != raw) munmap(p, start - raw);
  if (start + kBytes != raw + kBytes + kHuge) {
    munmap(reinterpret_cast<void*>(start + kBytes), raw + kHuge - start);
  }
  madvise(reinterpret_cast<void*>(start), kBytes, MADV_HUGEPAGE);
  return reinterpret_cast<uint32_t*>(start);
}

bool obtain(slot_table& table, uint32_t* (*source)()) {
  out("Allocating HASH memory %luMB ... ", static_cast<unsigned long>(kBytes >> 20));
  uint32_t* slots = source();
  if (slots == nullptr) {
    out("\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n");
    return false;
  }
  table.slots = slots;
  out("OK\n");
  return true;
}

}  // namespace

bool allocate_slot_table(slot_table& table) {
  return obtain(table, from_malloc);
}
bool map_slot_table(slot_table& table) {
  return obtain(table, from_mmap);
}

}  // namespace hoppath
