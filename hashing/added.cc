#include "hashing/added.h"

#include "tour/tour.h"

namespace hoppath {

bool added_set::add(const std::string& name, const std::string& source, hash_fn fn) {
  if (count == kMaxAdded || name.size() > kMaxHashName) return false;
  at[count++] = {name, source, fn};
  return true;
}

const char* table_name(const added_set& added, int f) {
  return f < kFunctions ? kFunctionNames[f] : added[f - kFunctions].name.c_str();
}

// Derivative i differs from the tour in one byte, so one text serves all 64: that byte is
// lowered for the call and put back after it.
void added_derivatives(hash_fn fn, char* text, uint32_t* out) {
  for (int i = 0; i < kTourSquares; ++i) {
    const char file = text[2 * i];
    lower_square(text, i);
    out[i] = fn(text, kTextSize);
    text[2 * i] = file;
  }
}

}  // namespace hoppath
