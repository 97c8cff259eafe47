// A user's own hash function, loaded from a shared library the user names.
#ifndef HOPPATH_HASHING_LIBRARY_H_
#define HOPPATH_HASHING_LIBRARY_H_

#include <string>

#include "hashing/catalogue.h"

namespace hoppath {

struct library_hash {
  std::string file;    // as given; a name without a '/' is looked for in the current directory
  std::string symbol;  // the function's name, which labels its report lines
  hash_fn fn = nullptr;
  std::string error;  // why it could not be used, when fn is null
};

// Reads "FILE:SYMBOL" (split at the last colon), loads FILE with dlopen and finds SYMBOL, a
// function `uint32_t SYMBOL(const void* data, size_t length)`: one whose dynamic symbol is not
// data, and which returns from a first call (hashing/trial_call.h), so that a wrong symbol is
// refused before the run prints anything. The library stays loaded for the life of the
// process. On failure fn is null and error says why, in a few words, on one line; a symbol
// missing where a C++ function of that name is gets the hint to declare it extern "C".
library_hash load_library_hash(const char* text);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_LIBRARY_H_
