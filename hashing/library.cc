#include "hashing/library.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hashing/elf_symbols.h"
#include "hashing/trial_call.h"

namespace hoppath {
namespace {

// A symbol becomes a report line's label, which the reader of the report splits at the
// colon and the blanks: letters, digits and '_' only (C names and C++ mangled names fit).
bool usable_name(const std::string& s) {
  if (s.empty() || s.size() > kMaxHashName) return false;
  for (char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// dlerror's text, on one line.
std::string last_dl_error() {
  const char* e = dlerror();
  std::string s = e != nullptr ? e : "unknown reason";
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return s;
}

// What the symbol at `address` is where its dynamic symbol's type says it is no function ("a
// data object", ...); empty for a function, or a type that says nothing (hand-written
// assembly may leave it untyped: the trial call then decides).
std::string not_a_function(const std::string& path, const std::string& symbol, void* address) {
  int type = -1;
  for (const elf_symbol& s : defined_dynamic_symbols(path)) {
    if (s.name == symbol) {
      type = s.type;
      break;
    }
  }
  if (type < 0) {
    // Not the file's own: dlsym found it in a library the file depends on.
    Dl_info info;
    void* extra = nullptr;  // the symbol's ElfW(Sym)
    if (dladdr1(address, &info, &extra, RTLD_DL_SYMENT) != 0 && extra != nullptr) {
      type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(extra)->st_info);
    }
  }
  if (type == STT_OBJECT || type == STT_COMMON) return "a data object";
  if (type == STT_TLS) return "a thread-local variable";
  return "";
}

// For a symbol the file lacks: the C++ function of that name it has instead, mangled ("myhash"
// as _Z6myhashPKvm, or in a namespace as _ZN2ns6myhashEPKvm), as a hint; empty if none.
std::string cxx_hint(const std::string& path, const std::string& symbol) {
  const std::string encoded = std::to_string(symbol.size()) + symbol;
  for (const elf_symbol& s : defined_dynamic_symbols(path)) {
    if (s.type != STT_FUNC || !s.name.starts_with("_Z")) continue;
    // The length is the whole number in front of the name: "16myhash..." is another name.
    for (size_t at = s.name.find(encoded); at != std::string::npos;
         at = s.name.find(encoded, at + 1)) {
      if (std::isdigit(static_cast<unsigned char>(s.name[at - 1]))) continue;
      int status = 0;
      char* readable = abi::__cxa_demangle(s.name.c_str(), nullptr, nullptr, &status);
      const std::string shown = status == 0 && readable != nullptr ? readable : s.name;
      std::free(readable);
      return "; it has the C++ function " + shown + ": declare it extern \"C\"";
    }
  }
  return "";
}

}  // namespace

library_hash load_library_hash(const char* text) {
  library_hash h;
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr) {
    h.file = text;
    h.error = "expected FILE:SYMBOL";
    return h;
  }
  h.file.assign(text, colon);
  h.symbol = colon + 1;
  if (h.file.empty()) {
    h.error = "no file named before the colon";
    return h;
  }
  if (!usable_name(h.symbol)) {
    h.error = "the symbol must be 1 to 14 letters, digits or '_'";
    return h;
  }
  // dlopen looks a name without a '/' up on the library search path, and would load a
  // system library of that name instead of the user's file: the file named is the file used.
  const std::string path = h.file.find('/') == std::string::npos ? "./" + h.file : h.file;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    h.error = std::strerror(errno);
    return h;
  }
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    h.error = "cannot be loaded: " + last_dl_error();
    return h;
  }
  void* fn = dlsym(lib, h.symbol.c_str());
  if (fn == nullptr) {
    h.error = "no such symbol in it" + cxx_hint(path, h.symbol);
    dlclose(lib);
    return h;
  }
  if (const std::string what = not_a_function(path, h.symbol, fn); !what.empty()) {
    h.error = "it is not a function but " + what;
    dlclose(lib);
    return h;
  }
  h.error = trial_call(reinterpret_cast<hash_fn>(fn));
  if (!h.error.empty()) {
    h.error = "it " + h.error;
    dlclose(lib);
    return h;
  }
  h.fn = reinterpret_cast<hash_fn>(fn);
  return h;
}

}  // namespace hoppath
