#include "hashing/added.h"

#include "tour/tour.h"

namespace hoppath {

added_hash added[kMaxAdded];
int added_count = 0;

bool add_hash(const std::string& name, const std::string& source, hash_fn fn) {
  if (added_count == kMaxAdded || name.size() > kMaxHashName) return false;
  added[added_count++] = {name, source, fn};
  return true;
}

void clear_added() {
  added_count = 0;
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
