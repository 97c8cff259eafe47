// What the fast engine's parts hand one another: units of the search tree, the chunks that
// hold their tours, and the hash jobs cut from them.
//
// A unit passes through its states in order, and each state says who may touch what:
// - dealt: the dealer has written its path; the thread that took it walks it and alone
//   writes its chunks and count;
// - walked: the walker is done with it (a release of `state`); placement reads it;
// - placed: placement has written `first` and cut its jobs; from here on its chunks and tours
//   are only read, by the jobs' threads, until the last job frees it;
// - free: its ring place may be dealt again.
// A unit given up for want of chunks goes back to the dealer as dealt, and its chunks back to
// the pool. The oldest unit not yet placed is never given up: its first tour is known (every
// tour before it is placed), so while it is walked its full chunks already become hash jobs
// (`streamed` of them, `first` written by its walker), and a unit of any size needs no more
// chunks at once than the jobs can free.
#ifndef HOPPATH_ENGINE_UNIT_H_
#define HOPPATH_ENGINE_UNIT_H_

#include <atomic>
#include <cstdint>
#include <vector>

#include "tour/tour.h"

namespace hoppath {

// Tours as squares, one byte a square; a hash job's tours are at most one chunk's. Small, so
// that the unit of a few tours deep in the tree, which fills the last chunk of its own only in
// part, leaves little of it empty: 2 KiB at most, where tens of thousands of units wait.
constexpr uint32_t kChunkTours = 32;
struct chunk {
  uint8_t tours[kChunkTours][kTourSquares];
};

struct unit {
  enum state_t { kFree, kDealt, kWalked, kPlaced };

  uint8_t path[64];  // its squares, a byte each
  int32_t depth;
  bool resumed;                // only the tours after the run's `after`
  uint64_t number;             // in the dealer's order
  std::vector<chunk*> chunks;  // its tours, kChunkTours a chunk
  uint64_t count;              // tours
  uint64_t first;              // the run's number (from 0) of its first tour, once placed
  uint32_t streamed;           // chunks made hash jobs while it was walked, the oldest
  std::atomic<int> jobs{0};    // hash jobs not yet done (and one for its walker while streamed)
  std::atomic<int> state{kFree};

  const uint8_t* tour(uint64_t t) const { return chunks[t / kChunkTours]->tours[t % kChunkTours]; }
};

struct hash_job {
  unit* owner;        // the unit it is cut from
  chunk* holder;      // the chunk of its tours: the unit's list of chunks may grow meanwhile
  uint32_t from, to;  // tours [from, to) of the unit, in one chunk
  uint64_t first;     // the run's number of tour `from`

  const uint8_t* tour(uint32_t t) const { return holder->tours[t % kChunkTours]; }
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_UNIT_H_
