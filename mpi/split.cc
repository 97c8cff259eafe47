/*
 * Walks the search tree depth first on a stack of its own instead of by recursion, so it can stop
 * at each unit. split_begin sets the root, and each next_unit call goes on from the state left in
 * the splitter.
 */
#include "mpi/split.h"

#include <cstring>

#include "search/board.h"

namespace hoppath {
namespace {

uint64_t bit(int32_t square) {
  return uint64_t{1} << (square - 1);
}

}  // namespace

// k must be at most kSplit - 2 (42): units are looked for strictly below start.
void split_begin(splitter& s, const int32_t* path, int32_t k, int32_t start) {
  s = {};
  for (int32_t i = 0; i < k; ++i) {
    s.path[i] = path[i];
    s.used |= bit(path[i]);
  }
  s.path[k] = start;
  s.used |= bit(start);
  s.depth = k + 1;
  s.base = k;
  s.calls = 1;
}

bool next_unit(splitter& s, int32_t* path) {
  while (!s.done && s.depth > s.base) {
    const int32_t square = s.path[s.depth - 1];
    int& i = s.next[s.depth - 1];
    while (list[square][i] != 0 && (s.used & bit(list[square][i])) != 0) ++i;
    const int32_t to = list[square][i];
    if (to == 0) {
      s.used &= ~bit(square);
      --s.depth;
      continue;
    }
    ++i;
    // The unit's last square is not pushed or counted in calls, and i already stands past it, so
    // the next call tries its sibling.
    if (s.depth + 1 == kSplit) {
      std::memcpy(path, s.path, sizeof(int32_t) * (kSplit - 1));
      path[kSplit - 1] = to;
      return true;
    }
    ++s.calls;
    s.path[s.depth] = to;
    s.next[s.depth] = 0;
    s.used |= bit(to);
    ++s.depth;
  }
  s.done = true;
  return false;
}

}  // namespace hoppath
