#include "hashing/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace hoppath {
namespace {

const std::string kLib = HOPPATH_USER_HASH;  // tests/user_hash.c, built by CMake

// A fresh directory under TMPDIR, removed at the end.
struct scratch {
  std::string dir;
  scratch() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t != nullptr ? t : "/tmp") + "/hoppath_lib_XXXXXX";
    dir = mkdtemp(tmpl.data()) != nullptr ? tmpl : "";
  }
  ~scratch() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// The library's function gives FNV-1a's published vectors (from the FNV authors' test suite),
// so what was found is the function itself, called as `uint32_t (const void*, size_t)`.
TEST(Library, LoadsTheNamedFunction) {
  const library_hash h = load_library_hash((kLib + ":fnv1a_32").c_str());
  ASSERT_NE(h.fn, nullptr) << h.error;
  EXPECT_EQ(h.file, kLib);
  EXPECT_EQ(h.symbol, "fnv1a_32");
  EXPECT_EQ(h.fn("", 0), 0x811C9DC5u);
  EXPECT_EQ(h.fn("a", 1), 0xE40C292Cu);
  EXPECT_EQ(h.fn("foobar", 6), 0xBF9CF968u);
}

// The file name is split at the last colon, so a directory may have one in its name; a name
// without a '/' is the file of that name here, not one on the library search path.
TEST(Library, FileNamesWithColonsAndWithoutSlashes) {
  scratch s;
  ASSERT_FALSE(s.dir.empty());
  const std::string odd = s.dir + "/a:b";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  ASSERT_EQ(symlink(kLib.c_str(), (odd + "/lib.so").c_str()), 0);
  EXPECT_NE(load_library_hash((odd + "/lib.so:fnv1a_32").c_str()).fn, nullptr);

  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(odd.c_str()), 0);
  const library_hash here = load_library_hash("lib.so:fnv1a_32");
  // libz.so.1 is on the search path of every system this builds on, and has a crc32.
  const library_hash system = load_library_hash("libz.so.1:crc32");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_NE(here.fn, nullptr) << here.error;
  EXPECT_EQ(system.fn, nullptr);
  EXPECT_EQ(system.error, "No such file or directory");
}

TEST(Library, Refusals) {
  scratch s;
  ASSERT_FALSE(s.dir.empty());
  const std::string text = s.dir + "/notes.so";
  std::ofstream(text) << "not a shared library\n";
  struct Case {
    std::string arg;
    std::string file, symbol;  // as the error line names them
    std::string error;         // its start
  } cases[] = {
      {s.dir + "/missing.so:fnv1a_32", s.dir + "/missing.so", "fnv1a_32",
       "No such file or directory"},
      {text + ":fnv1a_32", text, "fnv1a_32", "cannot be loaded: "},
      {s.dir + ":fnv1a_32", s.dir, "fnv1a_32", "cannot be loaded: "},
      {kLib + ":fnv1a_64", kLib, "fnv1a_64", "no such symbol in it"},
      {kLib + ":", kLib, "", "the symbol must be"},
      {kLib + ":fnv1a_32_too_long", kLib, "fnv1a_32_too_long", "the symbol must be"},
      {kLib + ":fnv-1a", kLib, "fnv-1a", "the symbol must be"},
      {kLib, kLib, "", "expected FILE:SYMBOL"},
      {":fnv1a_32", "", "fnv1a_32", "no file named"},
  };
  for (const Case& c : cases) {
    const library_hash h = load_library_hash(c.arg.c_str());
    EXPECT_EQ(h.fn, nullptr) << c.arg;
    EXPECT_EQ(h.file, c.file) << c.arg;
    EXPECT_EQ(h.symbol, c.symbol) << c.arg;
    EXPECT_EQ(h.error.rfind(c.error, 0), 0u) << c.arg << ": " << h.error;
    EXPECT_EQ(h.error.find('\n'), std::string::npos) << c.arg;
  }
  // Fourteen characters is the longest name a label holds.
  EXPECT_EQ(load_library_hash((kLib + ":abcdefghijklmn").c_str()).error, "no such symbol in it");
}

// tests/bad_hash.c and bad_hash_cxx.cc: each symbol refused for what it is, found by its
// dynamic symbol's type or by a first call in a child process, and this process unharmed.
TEST(Library, SymbolsThatAreNoHashFunction) {
  const std::string bad = HOPPATH_BAD_HASH;
  const std::pair<const char*, std::string> cases[] = {
      {"table", "it is not a function but a data object"},
      {"other_form", "it crashed when called: SIGSEGV"},
      {"spins", "it did not return within 1 s"},
      {"quits", "it ended the process when called, with status 3"},
      // C++ names, mangled, by the demangler's spelling of their signature.
      {"myhash",
       "no such symbol in it; it has the C++ function myhash(void const*, unsigned long): "
       "declare it extern \"C\""},
      {"nshash",
       "no such symbol in it; it has the C++ function mine::nshash(void const*, unsigned long): "
       "declare it extern \"C\""},
      // _Z12abcdefghijkl... holds "2ab", but as part of a longer name's length.
      {"ab", "no such symbol in it"},
  };
  for (const auto& [symbol, error] : cases) {
    const library_hash h = load_library_hash((bad + ":" + symbol).c_str());
    EXPECT_EQ(h.fn, nullptr) << symbol;
    EXPECT_EQ(h.error, error) << symbol;
  }
  // The library's own good function still loads: the checks refuse symbols, not the file.
  const library_hash good = load_library_hash((bad + ":_Z6myhashPKvm").c_str());
  ASSERT_NE(good.fn, nullptr) << good.error;
  EXPECT_EQ(good.fn("a", 1), 0xE40C292Cu);  // FNV-1a's published vector, as in the test above
}

}  // namespace
}  // namespace hoppath
