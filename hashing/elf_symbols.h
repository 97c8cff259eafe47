// The dynamic symbols a shared library's file defines, with the type its symbol table gives
// each: what tells a function from data before anything is called, and finds the C++ name
// of a function the user meant.
#ifndef HOPPATH_HASHING_ELF_SYMBOLS_H_
#define HOPPATH_HASHING_ELF_SYMBOLS_H_

#include <string>
#include <vector>

namespace hoppath {

struct elf_symbol {
  std::string name;
  unsigned char type;  // STT_FUNC, STT_OBJECT, ... of <elf.h>
};

// Every defined symbol of the file's dynamic symbol table, in its order. Empty when the file
// cannot be read as a 64-bit ELF file with section headers, or defines none.
std::vector<elf_symbol> defined_dynamic_symbols(const std::string& path);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_ELF_SYMBOLS_H_
