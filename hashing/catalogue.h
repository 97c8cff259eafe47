// Hash functions beside the five, by name: well-known ones from Debian's libraries, for
// designers who want to see how a function they know spreads these inputs.
#ifndef HOPPATH_HASHING_CATALOGUE_H_
#define HOPPATH_HASHING_CATALOGUE_H_

#include <cstddef>
#include <cstdint>

namespace hoppath {

// The form every added function takes, the catalogue's and a user's library's alike.
using hash_fn = uint32_t (*)(const void* data, size_t length);

// Labels of report lines are 14 characters before the colon; a name must fit.
constexpr size_t kMaxHashName = 14;

struct named_hash {
  const char* name;
  hash_fn fn;
  bool (*ready)();     // sets up the library behind fn, if it asks for that; false if it fails
  const char* source;  // what it is and where it comes from, for the settings lines
  const void* code;    // a function of the library behind fn: which library, and which build
};

// In the order `--hash list` prints them. Seeds are 0 where a function takes one (SipHash's
// key is 16 zero bytes); where a function gives more than 32 bits, the low 32 are taken.
extern const named_hash catalogue[];
extern const int catalogue_size;

// The entry of that name, or nullptr.
const named_hash* find_hash(const char* name);

// Runs the entry's set-up, if it has one; false if its library could not start.
bool hash_ready(const named_hash& h);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_CATALOGUE_H_
