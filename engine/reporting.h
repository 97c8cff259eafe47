// The report pipeline: once an interval's derivatives are all queued and the report before it
// is printed, its report opens as tasks that any thread takes between its other work.
//
// 1. Gather: kGatherTasks tasks copy each bucket's CRC keys from every set of the interval
//    into one run, so that the 64 passes of a bucket read 64 runs, not 64 for every thread.
//    Across processes, once every other process has shipped the interval, as many tasks more
//    add the keys they shipped to the same runs (kMerge): applied one by one, a key received
//    costs the 64 passes' scattered increments that the gathered keys are spared.
// 2. Apply and scan: kTasks tasks of kTaskBuckets buckets apply to their buckets what the
//    interval's sets still hold (the direct rooms, then the CRC keys, applied only here, then
//    the split tours' increments named), and scan them.
// 3. Fold: the thread that ends the last task folds the buckets' parts (then, through the
//    fold hook, the parts of other processes), prints the block and saves a checkpoint if one
//    is due.
// Across processes (engine/link.h) the rooms of other processes' buckets and the CRC keys that
// reach them ship as soon as the interval is queued here, even while the reports before it are
// open: kShipTasks tasks, taken before any task of a report, so that the link carries them
// while the reports before apply, scan and fold. The last of them ships the split tours'
// increments and says the interval is shipped; the tasks of 2, over this process's buckets
// alone, can be taken once every other process has said so too. What the others shipped is
// read as it arrives, a piece a task (kReceived), taken after the rooms and before the rest.
// Meanwhile the intervals after it are hashed into the other sets (engine/in_flight.h); those
// are applied only after the report is printed, so the report sees exactly the derivatives
// before its moment.
//
// `mu_` guards the intervals' bookkeeping and which task comes next. A task's results (the
// gathered keys, the parts) belong to the task that writes them, the role `tasks_`, and are
// read by later tasks and the fold after the tasks said under `mu_` that they are done.
#ifndef HOPPATH_ENGINE_REPORTING_H_
#define HOPPATH_ENGINE_REPORTING_H_

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/mutex.h"
#include "collisions/key_bits.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/counting.h"
#include "engine/settings.h"

namespace hoppath {

class placement;
class run_output;
class wakeup;

// Folds each table's part of this process with those of the others: parts[f] in, the whole
// run's out.
using fold_hook = std::function<void(scan_part* parts, int tables)>;

class reporting {
 public:
  reporting(const run_settings& s, counting& count, placement& places, run_output& output,
            wakeup& wake, fold_hook fold);
  ~reporting();

  // A batch of jobs is queued: its derivatives and split tours are recorded, and the report
  // whose interval is now complete opens.
  void queued(const batch& b) HOPPATH_EXCLUDES(mu_);

  // Across processes: the link has learnt something that may complete an interval.
  void poke() HOPPATH_EXCLUDES(mu_);

  // A task of the open report, if one is left to take.
  enum stage_t { kGather, kMerge, kApply, kRooms, kReceived };
  struct task {
    stage_t stage;
    int number;
    uint64_t interval;
  };
  bool take(task& t) HOPPATH_EXCLUDES(mu_);
  // Runs it, and, if it was the report's last, folds, prints and saves.
  void run(const task& t) HOPPATH_EXCLUDES(mu_);

  // The interval whose report comes next, and whether that report (or, across processes, the
  // shipping of an interval's rooms) is open.
  const std::atomic<uint64_t>& printed() const { return printed_now_; }
  bool open() const {
    return open_now_.load(std::memory_order_acquire) || rooms_now_.load(std::memory_order_acquire);
  }

  // With every thread done: the increments still in the sets, for tests that hold the tables
  // to another engine's.
  void settle() HOPPATH_EXCLUDES(mu_);

 private:
  void open_next() HOPPATH_REQUIRES(mu_);
  void open_report() HOPPATH_REQUIRES(mu_);
  void open_rooms() HOPPATH_REQUIRES(mu_);
  void gather(int task);
  void gather_bits(int f, int q);
  void merge(int task);
  void ship_rooms(int task, uint64_t m);
  void ship_named(uint64_t m, const named& list, bool opening);
  void apply_and_scan(int task);
  void apply_and_scan_bucket(int b);
  void apply_received(uint64_t m, int b) const;
  int tasks_of(stage_t stage) const;
  void finish();
  void save(uint64_t m);
  uint16_t* gathered(int f, int q) const;

  const run_settings& settings_;
  counting& count_;
  placement& places_;
  run_output& output_;
  wakeup& wake_;
  const fold_hook fold_;

  // What is known of each interval in flight, in its slot (engine/in_flight.h).
  struct interval_book {
    uint64_t sorted = 0;  // derivatives queued
    named opening;        // a split tour's increments after the moment the interval opens with
    named closing;        // a split tour's increments before the interval's own moment
    bool opening_applied = false;
    moment_tour held;          // the tour that holds its moment, if hashed here
    uint64_t held_in = kNone;  // the interval held is of
  };

  mutex mu_;
  interval_book book_[intervals_in_flight::kMost] HOPPATH_GUARDED_BY(mu_);
  uint64_t printed_ HOPPATH_GUARDED_BY(mu_);
  bool open_ HOPPATH_GUARDED_BY(mu_) = false;
  stage_t stage_ HOPPATH_GUARDED_BY(mu_) = kGather;
  int next_task_ HOPPATH_GUARDED_BY(mu_) = 0;
  int tasks_done_ HOPPATH_GUARDED_BY(mu_) = 0;
  std::atomic<uint64_t> printed_now_;
  std::atomic<bool> open_now_{false};
  // Across processes: the interval whose rooms ship next, and its tasks.
  uint64_t rooms_ HOPPATH_GUARDED_BY(mu_);
  bool rooms_open_ HOPPATH_GUARDED_BY(mu_) = false;
  int rooms_next_ HOPPATH_GUARDED_BY(mu_) = 0;
  int rooms_done_ HOPPATH_GUARDED_BY(mu_) = 0;
  std::atomic<bool> rooms_now_{false};

  role tasks_;
  uint64_t reporting_ HOPPATH_GUARDED_BY(tasks_) = 0;  // the open report's interval
  named named_ HOPPATH_GUARDED_BY(tasks_);  // its split tours' increments, copied when it opens
  bool opening_due_ HOPPATH_GUARDED_BY(tasks_) = true;  // those past the moment before it too
  bool gather_;                                         // keys are gathered, as lists or as bitmaps
  key_bits_fn kernel_ = nullptr;                        // as bitmaps, applied by this kernel
  bit_offsets offsets_[4];  // each CRC's offsets, as the kernel reads them
  key_bits bits_ HOPPATH_GUARDED_BY(tasks_);
  uint16_t* gathered_ HOPPATH_GUARDED_BY(tasks_) = nullptr;  // [4][kBuckets][kGathered] keys
                                                             // by bucket
  uint32_t gathered_n_[4][kBuckets] HOPPATH_GUARDED_BY(tasks_);
  // Across processes: the keys other processes shipped of each group are in its run.
  bool merged_[4][kBuckets] HOPPATH_GUARDED_BY(tasks_) = {};
  scan_part parts_[kMaxFunctions][kBuckets] HOPPATH_GUARDED_BY(tasks_);
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_REPORTING_H_
