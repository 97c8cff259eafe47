// The fast search: the same tours, in the same order and with the same counts, as play.
#ifndef HOPPATH_SEARCH_WALK_H_
#define HOPPATH_SEARCH_WALK_H_

#include <cstdint>

namespace hoppath {

// Set before each on_tour() call: the lowest index of moves[] that may differ from the
// previous tour handed to on_tour(); 0 for the first tour after walk() starts. The indices
// below it hold what they held at the previous tour.
extern thread_local int32_t walk_changed;

// A drop-in replacement for play(square): the same preconditions, the same state (board,
// moves, k, jumps, tours) at each on_tour() call and at return, and the same return value.
// Between tours board[] and k are not kept up to date, since only the search reads them.
bool walk(int32_t square);

// Turns the subtree cache on (the default) or off; the results are the same either way. Both
// drop what the cache holds and its memory; it is mapped again, empty, by the next walk().
void set_walk_cache(bool on);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_WALK_H_
