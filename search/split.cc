/*
 * Copies out the path at each node where the fast search stops.
 */
#include "search/split.h"

#include <cstring>

namespace hoppath {

bool splitter::next(int32_t* unit) {
  if (!search_.next()) return false;
  std::memcpy(unit, search_.squares(), sizeof(int32_t) * kSplit);
  return true;
}

}  // namespace hoppath
