#include "engine/resume.h"

#include "board/board.h"
#include "search/play.h"

namespace hoppath {

// play's order is depth first in the order of the successor table. A tour U after `last`
// first leaves last's path at some index d >= top (it shares the subtree's first squares), and
// there it takes a successor of last[d - 1] listed after last[d]. So the tours after `last`
// are, for d from 63 down to top, the subtrees of those later successors, each walked whole,
// and they come in that order: a tour that leaves deeper comes first, and at one depth the
// successor table orders them. Nothing before `last` is walked again and nothing after it is
// left out.
bool walk_after(const int32_t* last, int32_t top, bool (*below)(int32_t square)) {
  for (int32_t d = 63; d >= top; --d) {
    set_path(last, d);
    const int32_t* s = list[last[d - 1]];
    while (*s != 0 && *s != last[d]) ++s;
    if (*s == 0) continue;  // not a knight's move: nothing of this tree comes after it
    for (++s; *s != 0; ++s) {
      if (board[*s] == 0 && below(*s)) return true;
    }
  }
  set_path(last, top);
  return false;
}

}  // namespace hoppath
