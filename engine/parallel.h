// The fast engine: the search tree cut into units that every thread walks, hashes, counts
// and reports on, with the same bytes as play and hash_tour.
//
// It is built of parts, each with its own lock (engine/scheduler.h says how they meet):
//   dealer      the source of units, in play's order            engine/dealer.h
//   placement   each unit's first tour number in the run        engine/placement.h
//   jobs        placed units cut into hash jobs                 engine/jobs.h
//   counting    room sets, bucket locks, hashing into the sets  engine/counting.h
//   report      gather, apply, scan, fold, print, checkpoint    engine/reporting.h
//   scheduler   which thread does what next                     engine/scheduler.h
// and the run's settings (engine/settings.h), fixed before any of its threads starts. Across
// processes a link (engine/link.h) deals, places, ships rooms and folds the reports between
// them; one process is a link that ships nothing.
#ifndef HOPPATH_ENGINE_PARALLEL_H_
#define HOPPATH_ENGINE_PARALLEL_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/reporting.h"

namespace hoppath {

struct engine_hooks;
class process_link;
struct play_state;
struct tally;

// The memory of the engine's buffers beside the tables, unless walk_options say otherwise:
// the rooms of the counting, the search's caches, and the chunks that hold walked tours until
// they are hashed, with their units and jobs.
constexpr uint64_t kDefaultMemory = uint64_t{1} << 30;

// The least budget a run on `threads` threads with `tables` slot tables goes on with.
size_t memory_needed(int threads, int tables);

struct walk_options {
  // Threads, the calling one included; each walks, hashes, counts and scans as work allows.
  int threads = 1;
  // The budget of the engine's buffers, in bytes (0: kDefaultMemory); at least memory_needed.
  uint64_t memory = 0;
  // Given, only the tours play finds after this one (64 squares) are walked: a resumed run,
  // whose tours, derivatives and tables are those of a run that counted up to it.
  const int32_t* after = nullptr;
  // Called now and then with the tours counted so far, one call at a time.
  std::function<void(uint64_t tours)> tick;
  // At the end, every derivative counted is in the tables, not only those up to the last
  // report: for tests that hold the tables to another engine's.
  bool settle = false;
  // The link to the other processes of a run across processes (engine/link.h), which then
  // folds the reports and has one of the run's threads; nullptr: one process (a solo_link).
  process_link* link = nullptr;
  // For tests (engine/testing.h).
  const engine_hooks* hooks = nullptr;
};

// Walks every tour below the path of s and start as play(s, start) would, counts their
// derivatives in the slot tables (packed, collisions/packed.h) and in t, and prints the first
// tour and each report exactly where hash_tour would. Returns true once s.tours reaches
// s.tours_target, false when the subtree is exhausted, with jumps, tours, k and board as play
// leaves them. s.on_tour is not called. Every thread it started has returned by then.
bool parallel_walk(play_state& s, tally& t, int32_t start, const walk_options& o);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_PARALLEL_H_
