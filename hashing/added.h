// The functions added to a run beside the five, in the order the command line gave them.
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

// A run's: filled by the driver before any thread starts and only read afterwards, so that
// every thread may read it without a lock.
struct added_set {
  added_hash at[kMaxAdded];
  int count = 0;

  // Appends one; false when kMaxAdded are there already or the name is longer than a label.
  bool add(const std::string& name, const std::string& source, hash_fn fn);
  const added_hash& operator[](int a) const { return at[a]; }
};

// The report label of table f: one of the five, then the added functions.
const char* table_name(const added_set& added, int f);

// The hashes of the 64 derivatives of the tour text (128 characters and a NUL, square names
// in upper case) by fn, in derivative order. The text is changed while it runs and restored.
void added_derivatives(hash_fn fn, char* text, uint32_t* out);

}  // namespace hoppath

#endif  // HOPPATH_HASHING_ADDED_H_
