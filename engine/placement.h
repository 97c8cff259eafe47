// Placement: each unit's first tour number in the run.
//
// Numbered in the dealer's order, the units' tours, concatenated, are play's tours, so a
// unit's first tour is the sum of the tours of the units before it: a unit is placed once
// every unit before it has been walked. Then its tours know their derivatives' numbers and
// with them their report intervals, and it is cut into hash jobs. A unit walked before the
// ones ahead of it waits in its ring place, its tours in chunks, while the threads go on with
// other units; only when 64 MiB of chunks a thread are waiting (fewer where the run's memory
// budget holds fewer) does the dealer stop dealing. The dealer cuts units small enough that
// no one of them holds the rest behind it for long, and one that does is hashed as it is
// walked (stream).
//
// The lock is placement's own and held only to place units.
#ifndef HOPPATH_ENGINE_PLACEMENT_H_
#define HOPPATH_ENGINE_PLACEMENT_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "base/mutex.h"
#include "engine/settings.h"
#include "engine/unit.h"

namespace hoppath {

class chunk_pool;
class job_queue;

class placement {
 public:
  placement(const run_settings& s, job_queue& jobs, chunk_pool& chunks);

  // The memory of the ring of units on `threads` threads, their lists of chunks included.
  static size_t ring_bytes(int threads);

  // The ring place of unit `number`, if it is free; else nullptr.
  unit* slot(uint64_t number);

  // u is walked: it, and every walked unit after it, get their places and their jobs.
  // Writes the units placed to `placed` (their depths and tours are what the dealer learns
  // from) and returns how many, at most `most`; the rest are placed all the same.
  struct placed_unit {
    int32_t depth;
    uint64_t tours;
  };
  size_t walked(unit& u, placed_unit* placed, size_t most) HOPPATH_EXCLUDES(mu_);

  // u, being walked, is the oldest unit not placed (else false, and nothing is done): its
  // first tour is known, and its full chunks not yet hash jobs become jobs now.
  bool stream(unit& u);

  // The last job of u is done: its ring place is free again.
  void release(unit& u);

  // Across processes (s.link), where the first tours come from the link: unit `number`, walked,
  // has its first tour `first`, and the units placed in the whole run hold `frontier` tours;
  // it, and every walked unit after it with its first tour, get their jobs.
  void place(uint64_t number, uint64_t first, uint64_t frontier) HOPPATH_EXCLUDES(mu_);
  // The units placed in the whole run hold `frontier` tours.
  void advance(uint64_t frontier) HOPPATH_EXCLUDES(mu_);
  // Across processes: the derivatives of interval m among this process's tours, once every
  // tour of m is placed; kNone before (and for an interval the run does not complete).
  uint64_t share(uint64_t m) HOPPATH_EXCLUDES(mu_);
  // The intervals below m are reported: their shares go.
  void forget_shares(uint64_t m) HOPPATH_EXCLUDES(mu_);

  uint64_t placed() const { return placed_now_.load(std::memory_order_acquire); }
  // Tours placed, all of them counted up to the run's limit.
  uint64_t placed_tours() const { return placed_tours_now_.load(std::memory_order_acquire); }
  // Chunks that hold walked tours not yet hashed.
  uint64_t buffered() const { return buffered_.load(std::memory_order_acquire); }
  // As many as may be: the dealer deals no more until some are hashed.
  bool full() const { return buffered() >= buffer_; }

 private:
  void cut(unit& u, uint64_t first) HOPPATH_REQUIRES(mu_);
  void push_jobs(unit& u, uint32_t from, uint32_t to, uint64_t take);
  void place_walked() HOPPATH_REQUIRES(mu_);

  const run_settings& settings_;
  job_queue& jobs_;
  chunk_pool& chunks_;
  uint64_t ring_size_;
  std::unique_ptr<unit[]> ring_;
  const uint64_t buffer_;
  mutex mu_;
  uint64_t placed_ HOPPATH_GUARDED_BY(mu_) = 0;
  uint64_t placed_tours_ HOPPATH_GUARDED_BY(mu_) = 0;
  // Across processes: this process's derivatives by interval, of the units placed.
  std::map<uint64_t, uint64_t> shares_ HOPPATH_GUARDED_BY(mu_);
  std::atomic<uint64_t> placed_now_{0};
  std::atomic<uint64_t> placed_tours_now_{0};
  std::atomic<uint64_t> buffered_{0};
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_PLACEMENT_H_
