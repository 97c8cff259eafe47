// The counts of an exhausted search: play's calls and tours below a path, walked to the end.
//
// The fast search (search/tour_search.h) does not count calls, so that no run that ends at its
// target pays for them. A search that is exhausted prints them; this walk counts them
// exactly, with play's own walk (search/walk.h and its cache of calls) and nothing hashed.
#ifndef HOPPATH_SEARCH_CALLS_H_
#define HOPPATH_SEARCH_CALLS_H_

#include <cstdint>

namespace hoppath {

struct search_totals {
  uint64_t calls;  // calls of play(path[n - 1]), its own included
  uint64_t tours;
};

// The totals of play(path[n - 1]) with path[0..n-2] on the path, walked on a play state and
// a walk cache of its own.
search_totals count_calls(const int32_t* path, int32_t n);

}  // namespace hoppath

#endif  // HOPPATH_SEARCH_CALLS_H_
