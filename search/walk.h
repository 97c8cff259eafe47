// play's walk with play's counts, faster: the same tours, in the same order, with the same
// calls. search/calls.h counts an exhausted search's calls with it; the runs themselves search
// with search/tour_search.h, which does not count calls.
#ifndef HOPPATH_SEARCH_WALK_H_
#define HOPPATH_SEARCH_WALK_H_

#include <cstdint>

namespace hoppath {

struct play_state;
class walk_cache;

// A drop-in replacement for play(s, square): the same preconditions, the same state (board,
// moves, k, jumps, tours) at each on_tour call and at return, and the same return value.
// Between tours board[] and k are not kept up to date, since only the search reads them.
// cache (search/walk_cache.h) keeps subtrees from one walk to the next; nullptr walks without
// one. The results are the same either way.
bool walk(play_state& s, int32_t square, walk_cache* cache);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_WALK_H_
