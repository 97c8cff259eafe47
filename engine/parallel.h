// The parallel engine: the search tree cut into units that several threads walk at once,
// their tours counted in the search's own order.
#ifndef HOPPATH_ENGINE_PARALLEL_H_
#define HOPPATH_ENGINE_PARALLEL_H_

#include <cstdint>

namespace hoppath {

// Walks every tour below the calling thread's path and start as play(start) would, with up to
// `threads` search threads (none: on the calling thread), and counts each with commit_tour on
// the calling thread, in the order play finds them; after each, tours has been raised and `tick`
// runs. Returns true as soon as tours reaches tours_target, false when the subtree is exhausted,
// with jumps, tours, k and board as play leaves them. Once the target is met the search threads are
// left where they are, so the run must end there; after an exhausted search they have all finished.
// Where no thread can be started, the search runs on the calling thread alone.
bool parallel_walk(int32_t start, int threads, void (*tick)());

// For tests: `fn` sees every tour parallel_walk counts, its 64 squares, in the order counted.
void observe_commits(void (*fn)(const int32_t* squares));

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_PARALLEL_H_
