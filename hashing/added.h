// The functions added to a run beside the five, in the order the command line gave them.
//
// Set once by the driver before any thread starts, read-only afterwards: every thread may
// read them without a lock.
#ifndef HOPPATH_HASHING_ADDED_H_
#define HOPPATH_HASHING_ADDED_H_

#include <string>

#include "hashing/catalogue.h"
#include "report/names.h"

namespace hoppath {

static_assert(kMaxHashName == kLabelWidth, "an added function's name is its report label");

struct added_hash {
  std::string name;    // at most kMaxHashName characters
  std::string source;  // what it is, for the settings lines
  hash_fn fn;
};

extern added_hash added[kMaxAdded];
extern int added_count;

// Appends one; false when kMaxAdded are there already or the name is longer than a label.
bool add_hash(const std::string& name, const std::string& source, hash_fn fn);

// Forgets them all (for tests).
void clear_added();

// The hashes of the 64 derivatives of the tour text (128 characters and a NUL, square names
// in upper case) by fn, in derivative order. The text is changed while it runs and restored.
void added_derivatives(hash_fn fn, char* text, uint32_t* out);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_ADDED_H_
