// play's walk with play's counts, faster: the same tours, in the same order, with the same
// calls. search/calls.h counts an exhausted search's calls with it; the runs themselves search
// with search/tour_search.h, which does not count calls.
#ifndef HOPPATH_SEARCH_WALK_H_
#define HOPPATH_SEARCH_WALK_H_

#include <cstdint>

namespace hoppath {

// A drop-in replacement for play(square): the same preconditions, the same state (board,
// moves, k, jumps, tours) at each on_tour() call and at return, and the same return value.
// Between tours board[] and k are not kept up to date, since only the search reads them.
bool walk(int32_t square);

// Turns the subtree cache on (the default) or off; the results are the same either way. Both
// drop what the cache holds and its memory; it is mapped again, empty, by the next walk().
void set_walk_cache(bool on);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_WALK_H_
