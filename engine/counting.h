// The counting: each thread's room sets, the bucket locks of the tables, and the hashing of
// jobs into the sets.
//
// A thread sorts the increments of the tours it hashes into room sets of its own
// (collisions/rooms.h), one for each report interval in flight (engine/in_flight.h), and applies a
// full set itself, bucket by bucket, each bucket under its lock, taking first the buckets no one
// else holds. Increments of an interval may reach the tables only once the report before it is
// printed; a set full of the next interval's waits, and its thread takes other work meanwhile. A
// tour whose derivatives straddle a report moment is split, its increments on either side queued by
// name for the report (engine/reporting.h).
//
// Across processes (engine/link.h) a thread that applies a full set ships the rooms of other
// processes' buckets, and the keys that reach them, to their owners instead.
//
// Who touches what: a worker's members are its thread's (the role `owner`), but for a set
// whose interval is complete, which the report's tasks apply (playing the role for it) until
// the report is printed; bucket b of every table belongs to whoever holds bucket(b).
#ifndef HOPPATH_ENGINE_COUNTING_H_
#define HOPPATH_ENGINE_COUNTING_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "collisions/rooms.h"
#include "collisions/slot_table.h"
#include "engine/link.h"
#include "engine/settings.h"
#include "engine/unit.h"

namespace hoppath {

class run_output;

constexpr int kMaxThreads = 64;

// Increments queued by name: table << 32 | slot.
using named = std::vector<uint64_t>;

// The tour that holds a report moment, for a checkpoint saved there.
struct moment_tour {
  int32_t squares[64];
  uint64_t number;
};

struct worker {
  role owner;
  // One for each interval in flight, in its slot (engine/in_flight.h).
  room_set sets[intervals_in_flight::kMost] HOPPATH_GUARDED_BY(owner);
  std::atomic<uint64_t> interval[intervals_in_flight::kMost];  // what each set holds, or kNone
  bool counts HOPPATH_GUARDED_BY(owner) = true;  // has rooms, or may make them: takes jobs
  bool tried HOPPATH_GUARDED_BY(owner) = false;  // rooms were made, or refused
  // The interval whose set is full but may not be applied yet: no hash jobs until the
  // report before it is printed.
  uint64_t stuck HOPPATH_GUARDED_BY(owner) = kNone;
  // Made before the run, so that nothing is allocated while it goes on.
  std::vector<chunk*> spare HOPPATH_GUARDED_BY(owner);  // chunks for the units it walks
  std::vector<hash_job> jobs HOPPATH_GUARDED_BY(owner);
  std::vector<unit*> units HOPPATH_GUARDED_BY(owner);
  // A split tour's increments before its report moment and after it, as its batch hashed them.
  named before_moment HOPPATH_GUARDED_BY(owner), after_moment HOPPATH_GUARDED_BY(owner);
  shipment out HOPPATH_GUARDED_BY(owner);  // across processes: what its drains ship
};

// What hashing a batch of jobs queued.
struct batch {
  uint64_t counted[intervals_in_flight::kMost];  // derivatives queued, per interval's slot
  const named* before_moment;  // a split tour's increments before its report moment
  const named* after_moment;   // and after it
  bool holds;                  // the batch holds a report moment's tour
  moment_tour moment;
  size_t done;    // jobs hashed whole
  uint32_t stop;  // where the first job not hashed whole stopped
};

class counting {
 public:
  counting(const run_settings& s, run_output& output);

  worker& of(int id) { return workers_[id]; }

  // Rooms for w, smaller where memory is short; false if none could be had.
  bool make_rooms(worker& w);

  // Hashes the jobs' tours into w's sets, in order, until a set is full that may not be
  // applied yet (w.stuck then says which). `printed`: the interval whose report comes next.
  void hash(worker& w, const std::vector<hash_job>& jobs, const std::atomic<uint64_t>& printed,
            batch& b);

  // f(b) for this process's buckets in [from, to), each under its lock: first those no other
  // thread holds, then the rest as they come free, waiting for one only when every one left
  // is held.
  template <typename F>
  void each_bucket(int from, int to, F f);

  // Applies the named increments of bucket b.
  static void apply_named(table_set& tables, const named& list, int b);

 private:
  bool drain(worker& w, uint64_t interval, const std::atomic<uint64_t>& printed);
  void ship(worker& w, room_set& s, uint64_t interval, bool keys) HOPPATH_REQUIRES(w.owner);
  void apply(worker& w, room_set& s, int b, bool keys) HOPPATH_REQUIRES(w.owner);

  const run_settings& settings_;
  run_output& output_;
  mutex buckets_[kBuckets];
  std::unique_ptr<worker[]> workers_;
};

template <typename F>
void counting::each_bucket(int from, int to, F f) {
  int left[kBuckets];
  int busy = 0;
  for (int b = from; b < to; ++b) {
    if (settings_.link->owns(b)) left[busy++] = b;
  }
  while (busy != 0) {
    int still = 0;
    for (int i = 0; i < busy; ++i) {
      mutex& m = buckets_[left[i]];
      if (!m.try_lock()) {
        left[still++] = left[i];
        continue;
      }
      f(left[i]);
      m.unlock();
    }
    if (still == busy) {
      lock_guard hold(buckets_[left[0]]);
      f(left[0]);
      std::copy(left + 1, left + still, left);
      --still;
    }
    busy = still;
  }
}

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_COUNTING_H_
