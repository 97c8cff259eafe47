/*
 * Maps an ELF file read-only and copies out the names and types of the symbols it defines for
 * dynamic linking. Offsets and sizes read from the file are checked against the mapped length
 * before they are followed. A failed header check gives an empty list, while a bad section or
 * symbol is skipped and the rest still read.
 */
#include "hashing/elf_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace hoppath {
namespace {

// A read-only mapping of a whole file, unmapped at the end of the scope.
struct mapped {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  explicit mapped(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // On any failure bytes stays null and size 0, so holds() refuses the header and the caller
    // returns an empty list.
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        bytes = static_cast<const unsigned char*>(p);
        size = static_cast<size_t>(st.st_size);
      }
    }
    // The mapping outlives the descriptor.
    close(fd);
  }
  ~mapped() {
    if (bytes != nullptr) munmap(const_cast<unsigned char*>(bytes), size);
  }
  mapped(const mapped&) = delete;
  mapped& operator=(const mapped&) = delete;

  // Whether [offset, offset + count * each) lies in the file.
  bool holds(uint64_t offset, uint64_t count, uint64_t each) const {
    // Dividing the space left avoids the overflow count * each could have: with size 100, offset
    // 90 and each 8, one entry fits and a count of 2 is refused.
    if (offset > size || (each != 0 && count > (size - offset) / each)) return false;
    return true;
  }
};

}  // namespace

std::vector<elf_symbol> defined_dynamic_symbols(const std::string& path) {
  std::vector<elf_symbol> symbols;
  const mapped file(path);
  if (!file.holds(0, 1, sizeof(Elf64_Ehdr))) return symbols;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.bytes, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) ||
      !file.holds(eh.e_shoff, eh.e_shnum, sizeof(Elf64_Shdr))) {
    return symbols;
  }
  // Callers keep i below e_shnum; the copy allows for an e_shoff that is not aligned.
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.bytes + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= eh.e_shnum) continue;
    const Elf64_Shdr strings = section(sh.sh_link);
    const uint64_t count = sh.sh_size / sizeof(Elf64_Sym);
    if (!file.holds(sh.sh_offset, count, sizeof(Elf64_Sym)) ||
        !file.holds(strings.sh_offset, strings.sh_size, 1)) {
      continue;
    }
    const char* names = reinterpret_cast<const char*>(file.bytes + strings.sh_offset);
    for (uint64_t s = 0; s < count; ++s) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.bytes + sh.sh_offset + s * sizeof sym, sizeof sym);
      // Undefined entries are imports from other libraries; the st_name bound also keeps room from
      // wrapping below zero.
      if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.sh_size) continue;
      // A name runs to its NUL, which must lie in the string table.
      const size_t room = strings.sh_size - sym.st_name;
      const size_t length = strnlen(names + sym.st_name, room);
      if (length == room || length == 0) continue;
      symbols.push_back({std::string(names + sym.st_name, length),
                         static_cast<unsigned char>(ELF64_ST_TYPE(sym.st_info))});
    }
  }
  return symbols;
}

}  // namespace hoppath
