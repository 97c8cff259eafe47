#include "hashing/library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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
    h.error = "no such symbol in it";
    dlclose(lib);
    return h;
  }
  h.fn = reinterpret_cast<hash_fn>(fn);
  return h;
}

}  // namespace hoppath
