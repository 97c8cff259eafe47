/*
 * Finds the loaded ELF object that covers an address and reads its build ID from note segments
 * already mapped in memory, so no file is opened. object_holding passes a search through
 * dl_iterate_phdr to visit, which fills in the result. An address that nothing covers leaves both
 * strings empty, as constructed.
 */
#include "base/build_id.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace hoppath {
namespace {

struct search {
  uintptr_t address;
  loaded_object object;
};

// ELF notes: a header, the owner's name and the description, each padded to 4 bytes.
std::string gnu_build_id(const uint8_t* notes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) h;
    std::memcpy(&h, notes + at, sizeof h);
    const size_t name_at = at + sizeof h;
    // Rounds up to a multiple of 4: a name of 4 bytes stays 4, one of 5 takes 8.
    const size_t desc_at = name_at + ((h.n_namesz + 3) & ~size_t{3});
    const size_t next = desc_at + ((h.n_descsz + 3) & ~size_t{3});
    if (next > size) break;
    if (h.n_type == NT_GNU_BUILD_ID && h.n_namesz == 4 &&
        std::memcmp(notes + name_at, "GNU", 4) == 0) {
      std::string id;
      for (size_t i = 0; i < h.n_descsz; ++i) {
        id += kHex[notes[desc_at + i] >> 4];
        id += kHex[notes[desc_at + i] & 15];
      }
      return id;
    }
    at = next;
  }
  return "";
}

int visit(dl_phdr_info* info, size_t, void* arg) {
  auto& s = *static_cast<search*>(arg);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t from = info->dlpi_addr + p.p_vaddr;
    holds = p.p_type == PT_LOAD && s.address >= from && s.address - from < p.p_memsz;
  }
  // Returning 0 lets dl_iterate_phdr go on to the next object; the 1 below ends the walk.
  if (!holds) return 0;
  s.object.file = info->dlpi_name != nullptr ? info->dlpi_name : "";
  // An object may have several note segments, so the search goes on until one yields an ID.
  for (int i = 0; i < info->dlpi_phnum && s.object.build_id.empty(); ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_NOTE) continue;
    s.object.build_id =
        gnu_build_id(reinterpret_cast<const uint8_t*>(info->dlpi_addr + p.p_vaddr), p.p_memsz);
  }
  return 1;
}

}  // namespace

loaded_object object_holding(const void* address) {
  search s;
  s.address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(visit, &s);
  return s.object;
}

}  // namespace hoppath
