// The fast engine: the search tree cut into units that every thread walks, hashes, counts
// and reports on, with the same bytes as play and hash_tour.
#ifndef HOPPATH_ENGINE_PARALLEL_H_
#define HOPPATH_ENGINE_PARALLEL_H_

#include <cstdint>

namespace hoppath {

struct walk_options {
  // Threads, the calling one included; each walks, hashes, counts and scans as work allows.
  int threads = 1;
  // Given, only the tours play finds after this one (64 squares) are walked: a resumed run,
  // whose tours, derivatives and tables are those of a run that counted up to it.
  const int32_t* after = nullptr;
  // Called now and then with the tours counted so far, one call at a time.
  void (*tick)(uint64_t tours) = nullptr;
  // At the end, every derivative counted is in the tables, not only those up to the last
  // report: for tests that hold the tables to another engine's.
  bool settle = false;
};

// Walks every tour below the calling thread's path and start as play(start) would, counts
// their derivatives in the slot tables (packed, collisions/packed.h) and prints the first
// tour and each report exactly where hash_tour would. Returns true once tours reaches
// tours_target, false when the subtree is exhausted, with jumps, tours, k and board as play
// leaves them. Once the target is met the other threads are left where they are, so the run
// must end there; after an exhausted search they have all finished.
bool parallel_walk(int32_t start, const walk_options& o);

// For tests: `fn` sees every tour parallel_walk counts, its 64 squares, in play's order.
void observe_commits(void (*fn)(const int32_t* squares));

// For tests: rooms of about `room` offsets and `key_room` keys a bucket (0: as chosen), so
// that they fill and are applied often, and a report gathers no bucket of more keys than
// that; and thread `thread` sleeping `micros` before each
// piece of work it takes, as a processor taken by other work would.
void set_room_sizes(uint32_t room, uint32_t key_room);
void slow_thread(int thread, unsigned micros);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_PARALLEL_H_
