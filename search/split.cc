/*
 * Copies each unit's path out of the search, whose depth gives its length.
 */
#include "search/split.h"

#include <cstring>

namespace hoppath {

bool splitter::next(int32_t* unit, int32_t* n) {
  if (!search_.next()) return false;
  *n = search_.depth();
  std::memcpy(unit, search_.squares(), sizeof(int32_t) * *n);
  return true;
}

}  // namespace hoppath
