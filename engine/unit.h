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

// A chunk holds walked tours, each as its squares after its unit's path, one byte a square:
// every tour of a unit begins with the unit's path, which the unit holds once. At the usual
// depths (40 to 44 squares) a tour takes 20 to 24 bytes rather than 64, so the same memory
// holds almost three times the tours, and the threads can walk that much further past a heavy
// unit before they must wait for it. Small, so that the unit of a few tours deep in the tree,
// which fills the last chunk of its own only in part, leaves little of it empty: 2 KiB at most,
// where tens of thousands of units wait.
constexpr uint32_t kChunkBytes = 2048;
// Tours a chunk holds at most, however deep the unit: a hash job is one chunk's tours.
constexpr uint32_t kChunkMostTours = 128;
struct chunk {
  uint8_t bytes[kChunkBytes];
};

// The bytes of one tour below a path of n squares (at least one, for a path that is a tour), and
// the tours a chunk holds.
constexpr uint32_t tour_bytes(int32_t n) {
  return n < kTourSquares ? uint32_t(kTourSquares - n) : 1;
}
constexpr uint32_t chunk_tours(int32_t n) {
  return kChunkBytes / tour_bytes(n) < kChunkMostTours ? kChunkBytes / tour_bytes(n)
                                                       : kChunkMostTours;
}

struct unit {
  enum state_t { kFree, kDealt, kWalked, kPlaced };

  uint8_t path[64];  // its squares, a byte each
  int32_t depth;
  bool resumed;                // only the tours after the run's `after`
  uint64_t number;             // in the dealer's order
  std::vector<chunk*> chunks;  // its tours, per_chunk a chunk
  uint32_t per_chunk;          // chunk_tours(depth)
  uint64_t count;              // tours
  uint64_t first;              // the run's number (from 0) of its first tour, once placed
  uint32_t streamed;           // chunks made hash jobs while it was walked, the oldest
  std::atomic<int> jobs{0};    // hash jobs not yet done (and one for its walker while streamed)
  std::atomic<int> state{kFree};

  // Where tour t is written: its squares after the path.
  uint8_t* at(uint64_t t) {
    return chunks[t / per_chunk]->bytes + (t % per_chunk) * tour_bytes(depth);
  }
  // Tour t's squares, the path's and its own.
  void squares(uint64_t t, int32_t* to) const {
    whole(chunks[t / per_chunk]->bytes + (t % per_chunk) * tour_bytes(depth), to);
  }
  // The squares of the tour whose own are at q.
  void whole(const uint8_t* q, int32_t* to) const {
    for (int32_t i = 0; i < depth && i < kTourSquares; ++i) to[i] = path[i];
    for (int32_t i = depth; i < kTourSquares; ++i) to[i] = q[i - depth];
  }
};

struct hash_job {
  unit* owner;        // the unit it is cut from
  chunk* holder;      // the chunk of its tours: the unit's list of chunks may grow meanwhile
  uint32_t from, to;  // tours [from, to) of the unit, in one chunk
  uint64_t first;     // the run's number of tour `from`

  // Tour t's squares.
  void squares(uint32_t t, int32_t* to) const {
    owner->whole(holder->bytes + (t % owner->per_chunk) * tour_bytes(owner->depth), to);
  }
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_UNIT_H_
