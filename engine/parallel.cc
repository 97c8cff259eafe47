// Who owns what. One fast_run per call of parallel_walk; `mu_` guards the dealer (the splitter
// and the ring of units), the queue of hash jobs, the intervals' bookkeeping and the report's
// progress, as the annotations say. A unit being walked belongs to its walker; once placed,
// its squares are only read until its last job is done and the slot is free again. A room set
// belongs to its worker while the worker sorts into it or applies it; once the set's interval
// is complete, the report's bucket tasks apply what is left in it and the worker does not
// touch it again until that report is printed. Bucket b of the tables belongs to whoever holds
// buckets_[b]. The scan parts are written by the task of their bucket and read by the task
// that finishes the report, after every task has said it is done under `mu_`.
#include "engine/parallel.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/huge.h"
#include "base/mutex.h"
#include "base/out.h"
#include "base/thread.h"
#include "collisions/packed.h"
#include "collisions/rooms.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/checkpoints.h"
#include "engine/fast.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "report/moment.h"
#include "search/calls.h"
#include "search/play.h"
#include "search/split.h"
#include "search/tour_cache.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {

// How the work is cut, shared and put back together.
//
// Units (search/split.h) are cut from the top of the tree in play's order by one dealer, the
// splitter, which walks only the nodes above them. Numbered in that order, the units' tours,
// concatenated, are play's tours in play's order. Any thread takes the next unit and walks it
// with the fast search (search/tour_search.h) and a completions cache of its own, keeping the
// unit's tours as squares. When every unit before it has been walked, a unit is placed: its
// first tour's number in the run is the sum of the tour counts before it, so each of its tours
// knows its derivatives' numbers and with them its report interval (report/moment.h). A placed
// unit becomes hash jobs of up to kJobTours tours, which any thread takes, in any order: it
// hashes the tours and sorts their increments into its own room set for that interval
// (collisions/rooms.h), one set for each of two intervals. A tour whose derivatives straddle a
// report moment is split, its increments on either side queued by name. When a thread's set
// is nearly full it applies it itself, bucket by bucket, each under that bucket's lock, taking
// first the buckets no one else holds.
//
// Once an interval's derivatives are all queued and the report before it is printed, its
// report is cut into tasks of kTaskBuckets buckets, which the threads take between their
// other work: a task applies to its buckets what every set of the interval still holds (the
// direct rooms, then the CRC keys, which are applied only here), and scans them. The thread
// that ends the last task folds the buckets' parts and prints the block. Meanwhile the next
// interval's tours are hashed and sorted into the other sets; they are applied only after the
// report is printed, so the report sees exactly the derivatives before its moment. Tours two
// intervals ahead wait in the queue, as their sets are still in use.
//
// No thread has a role: each takes, in this order, a report task, a hash job, or the next
// unit to walk, and sleeps only when none of them can be had.
namespace {

constexpr int kMaxThreads = 64;
// Units dealt but not yet hashed, at most; fewer where memory is short.
constexpr uint64_t kRing = 32768, kShortRing = 64;
// Chunks kept from the start, so that a run under an address-space limit still has some, and
// the chunks a slab adds.
constexpr int kReserveChunks = 256, kSlab = 64;
// Tours walked but not yet hashed, at most: about 128 MiB of squares.
constexpr uint64_t kBufferedTours = uint64_t{1} << 21;
constexpr uint64_t kAloneTours = 1024;  // runs of at most this many tours take one thread
constexpr uint32_t kJobTours = 256;     // a job's tours are one chunk's
// What a thread takes at once: jobs up to this many tours, and units.
constexpr uint32_t kTakenTours = 512;
constexpr size_t kTakenUnits = 8;
constexpr int kTaskBuckets = 4;
constexpr int kTasks = kBuckets / kTaskBuckets;
// A report first gathers each bucket's CRC keys from every set into one run, in tasks of
// kGatherBuckets source buckets: the 64 passes of a bucket then read 64 runs, not 64 for
// every thread. A bucket with more than kGathered keys is read from the sets.
constexpr int kGatherBuckets = 16;
constexpr int kGatherTasks = kBuckets / kGatherBuckets;
constexpr uint32_t kGathered = 2048;
constexpr uint32_t kNotGathered = ~uint32_t{0};
constexpr uint64_t kNone = ~uint64_t{0};
// All threads' completions caches together, and the most one thread takes.
constexpr size_t kCacheBudget = size_t{64} << 20;
constexpr size_t kThreadCacheBudget = size_t{24} << 20;
// The direct rooms of all sets together, and the most a set's bucket takes.
constexpr size_t kRoomBudget = size_t{256} << 20;
constexpr uint32_t kMaxRoom = 49152;
// The CRC keys of an interval are about 1,024 a bucket: room for twice a thread's share.
constexpr uint32_t kIntervalKeys = 1024;

void (*observer)(const int32_t* squares);
uint32_t forced_room, forced_key_room;
int slow_id = -1;
unsigned slow_micros;

// Tours as squares, one byte a square.
struct chunk {
  uint8_t tours[kJobTours][kTourSquares];
};

struct unit {
  uint8_t path[64];  // its squares, a byte each: the ring is touched whole at the start
  int32_t n;
  bool resumed;                // only the tours after the run's `after`
  std::vector<chunk*> chunks;  // its tours, kJobTours a chunk
  uint64_t count;              // tours
  uint64_t first;              // the run's number (from 0) of its first tour, once placed
  uint64_t number;             // in the dealer's order
  int jobs;                    // hash jobs not yet done
  enum { kFree, kWalking, kWalked, kPlaced } state = kFree;
};

// Increments queued by name: table << 32 | slot.
using named = std::vector<uint64_t>;

struct job {
  unit* u;
  uint32_t from, to;
  uint64_t first;  // the run's number of tour `from`
};

struct worker {
  room_set sets[2];                   // for the intervals of each parity
  std::atomic<uint64_t> interval[2];  // what each set holds, or kNone
  bool counts = true;                 // has rooms, or may make them: takes hash jobs
  bool tried = false;                 // rooms were made, or refused
  // The interval whose set is full but may not be applied yet: no hash jobs until its
  // report before it is printed.
  uint64_t stuck = kNone;
  std::vector<chunk*> spare;  // chunks taken for the units it walks
  // What it takes at once, and what it queues by name: made before the run, so that nothing
  // is allocated while it goes on.
  std::vector<job> jobs;
  std::vector<unit*> units;
  std::vector<bool> walked;
  named head, tail;
};

// The tour that holds a report moment, for a checkpoint saved there.
struct moment_tour {
  int32_t squares[64];
  uint64_t number;
};

void pause_if_slow(int id) {
  if (id != slow_id) return;
  const timespec ts = {0, static_cast<long>(slow_micros) * 1000};
  nanosleep(&ts, nullptr);
}

class fast_run {
 public:
  fast_run(const walk_options& o, const int32_t* path, int32_t n);
  // The calling thread's part; true when the target was met.
  bool go();
  void work(int id);
  // A started thread's last step: after it, the thread touches nothing of the run.
  void left() { left_.fetch_add(1, std::memory_order_release); }

 private:
  // What a thread takes next.
  enum class take { none, task, job, unit, finished };

  take choose(int id, int& task, std::vector<job>& jobs, std::vector<unit*>& units) REQUIRES(mu_);
  bool job_allowed(const job& j) const REQUIRES(mu_);
  unit* deal() REQUIRES(mu_);
  bool walk(worker& w, unit& u, tour_search& search);
  void give_up(unit& u) REQUIRES(mu_);
  void place(unit& u) REQUIRES(mu_);
  void free_unit(unit& u) REQUIRES(mu_);
  chunk* get_chunk(worker& w, const unit& u) EXCLUDES(mu_);
  void hash(worker& w, const std::vector<job>& jobs);
  bool drain(worker& w, uint64_t interval);
  void run_task(int task);
  void finish_report();
  void open_report() REQUIRES(mu_);
  void check_end() REQUIRES(mu_);
  uint64_t needed(uint64_t interval) const;
  uint64_t last_report(uint64_t tours) const;
  void wake(int n) REQUIRES(mu_);
  void gather_task(int task);
  void apply_named(const named& list, int b);
  void tick() REQUIRES(mu_);
  void make_rooms(worker& w);
  void fit_address_space();
  void settle() REQUIRES(mu_);

  // Set before any thread starts.
  int threads_;
  int32_t path_[64];
  const int32_t n_;
  bool resuming_ = false;
  int32_t after_[64];
  const uint64_t d0_;     // derivatives counted before this run
  const uint64_t t0_;     // tours counted before this run
  const uint64_t limit_;  // tours this run counts at most (kNone: no target)
  const uint64_t target_;
  const uint64_t first_interval_;
  const bool print_first_;
  void (*const tick_)(uint64_t);
  const tour_hasher& hasher_;
  const bool settle_;
  const int directs_;
  uint32_t room_, key_room_;
  size_t cache_budget_;
  int reserve_chunks_ = kReserveChunks;
  bool gather_ = true;
  uint32_t gather_limit_ = kGathered;

  mutex mu_;
  condition cv_;
  splitter cut_ GUARDED_BY(mu_);
  bool cut_done_ GUARDED_BY(mu_) = false;
  std::unique_ptr<unit[]> ring_ GUARDED_BY(mu_);
  uint64_t ring_size_ GUARDED_BY(mu_) = kRing;
  std::vector<chunk*> spare_ GUARDED_BY(mu_);
  bool scarce_ GUARDED_BY(mu_) = false;     // no more chunks can be had
  std::deque<unit*> redo_ GUARDED_BY(mu_);  // units given up for want of chunks
  bool add_slab() REQUIRES(mu_);
  std::vector<std::unique_ptr<chunk[]>> slabs_ GUARDED_BY(mu_);
  uint64_t dealt_ GUARDED_BY(mu_) = 0;
  uint64_t placed_ GUARDED_BY(mu_) = 0;
  uint64_t placed_tours_ GUARDED_BY(mu_) = 0;
  uint64_t buffered_ GUARDED_BY(mu_) = 0;
  int walking_ GUARDED_BY(mu_) = 0;
  std::deque<job> ready_ GUARDED_BY(mu_);
  uint64_t jobs_ GUARDED_BY(mu_) = 0;        // hash jobs not yet done
  uint64_t printed_ GUARDED_BY(mu_);         // the interval whose report comes next
  std::atomic<uint64_t> printed_now_;        // the same, for a look without the lock
  uint64_t sorted_[2] GUARDED_BY(mu_) = {};  // derivatives queued, per interval parity
  named head_[2] GUARDED_BY(mu_);            // a split tour's derivatives after its report moment
  named tail_[2] GUARDED_BY(mu_);            // and before it
  bool head_applied_[2] GUARDED_BY(mu_) = {};
  moment_tour held_[2] GUARDED_BY(mu_);
  bool report_open_ GUARDED_BY(mu_) = false;
  bool gathering_ GUARDED_BY(mu_) = false;  // the open report's first stage
  int next_task_ GUARDED_BY(mu_) = 0;
  int tasks_done_ GUARDED_BY(mu_) = 0;
  uint64_t reporting_ = 0;  // the interval of the open report; set under mu_ before its tasks
  bool finished_ GUARDED_BY(mu_) = false;
  bool met_ GUARDED_BY(mu_) = false;
  int live_ GUARDED_BY(mu_) = 0;  // started threads still in work()
  std::atomic<int> left_{0};      // started threads that will touch the run no more
  int waiting_ GUARDED_BY(mu_) = 0;
  uint64_t ticked_ GUARDED_BY(mu_) = 0;

  mutex buckets_[kBuckets];
  uint16_t* gathered_;  // [4][kBuckets][kGathered], the open report's keys by bucket
  uint32_t gathered_n_[4][kBuckets];
  uint16_t* gathered(int f, int q) const {
    return gathered_ + (size_t(f) * kBuckets + q) * kGathered;
  }
  scan_part parts_[kMaxFunctions][kBuckets];
  std::unique_ptr<worker[]> workers_;  // kMaxThreads of them, threads_ in use
};

fast_run* current;

fast_run::fast_run(const walk_options& o, const int32_t* path, int32_t n)
    : threads_(std::clamp(o.threads, 1, kMaxThreads)),
      n_(n),
      d0_(derivatives),
      t0_(tours),
      limit_(tours_target == 0 || tours_target <= tours ? kNone : tours_target - tours),
      target_(tours_target),
      first_interval_(interval_of(derivatives + 1)),
      print_first_(!first_tour_done),
      tick_(o.tick),
      hasher_(fast_hasher()),
      settle_(o.settle),
      directs_(1 + tables_in_use - kFunctions),
      ring_(new (std::nothrow) unit[kRing]),
      printed_(interval_of(derivatives + 1)),
      printed_now_(interval_of(derivatives + 1)),
      workers_(new worker[kMaxThreads]) {
  std::memcpy(path_, path, sizeof(int32_t) * n);
  lock_guard lock(mu_);
  if (!ring_) {
    ring_.reset(new unit[kShortRing]);
    ring_size_ = kShortRing;
  }
  spare_.reserve(kBufferedTours / kJobTours + 64 * kMaxThreads);
  if (n_ < kSplit) cut_.begin(path_, n_);
  if (o.after != nullptr) {
    resuming_ = true;
    std::memcpy(after_, o.after, sizeof after_);
  }
  // A bucket's room is about its share of the budget, which the direct tables share, and the
  // key rooms twice a thread's share of an interval's keys.
  room_ = static_cast<uint32_t>(std::clamp<size_t>(
      kRoomBudget / (2 * size_t(threads_) * kBuckets * 2 * directs_), 1024, kMaxRoom));
  key_room_ = 2 * kIntervalKeys / threads_ + 64;
  if (forced_room != 0) room_ = forced_room;
  if (forced_key_room != 0) key_room_ = gather_limit_ = forced_key_room;
  // A run this short is over before more threads would have started.
  if (limit_ <= kAloneTours) threads_ = 1;
  cache_budget_ = std::min(kThreadCacheBudget, kCacheBudget / threads_);
  fit_address_space();
  while (int(spare_.size()) < reserve_chunks_ && add_slab()) {
  }

  gathered_ = gather_
                  ? static_cast<uint16_t*>(map_huge(sizeof(uint16_t) * 4 * kBuckets * kGathered))
                  : nullptr;
  for (int t = 0; t < threads_; ++t) {
    worker& w = workers_[t];
    w.interval[0] = kNone;
    w.interval[1] = kNone;
    w.spare.reserve(16);
    w.jobs.reserve(kTakenTours);
    w.units.reserve(kTakenUnits);
    w.walked.reserve(kTakenUnits);
    w.head.reserve(kTourSquares * kMaxFunctions);
    w.tail.reserve(kTourSquares * kMaxFunctions);
  }
  slabs_.reserve(kBufferedTours / kJobTours / kSlab + kMaxThreads);
  // The calling thread's rooms first: it is the one thread sure to count.
  make_rooms(workers_[0]);
}

// The derivatives interval m holds, from where this run starts.
uint64_t fast_run::needed(uint64_t m) const {
  return m == first_interval_ ? report_count(m) - d0_ : kSlots;
}

// The last interval whose report comes within `tours` tours of this run, or kNone.
uint64_t fast_run::last_report(uint64_t tours_counted) const {
  const uint64_t end = d0_ + kTourDerivatives * tours_counted;
  const uint64_t m = interval_of(end + 1);  // the interval after the last one complete
  return m == first_interval_ ? kNone : m - 1;
}

// Wakes threads for n new pieces of work.
void fast_run::wake(int n) {
  if (n >= waiting_) {
    if (waiting_ != 0) cv_.notify_all();
    return;
  }
  for (int i = 0; i < n; ++i) cv_.notify_one();
}

void fast_run::tick() {
  if (tick_ == nullptr) return;
  const uint64_t done = std::min(placed_tours_, limit_);
  if (done != ticked_) tick_(t0_ + done);
  ticked_ = done;
}

// Hash jobs wait while their tours' sets still hold the interval two before.
bool fast_run::job_allowed(const job& j) const {
  const uint64_t last = d0_ + kTourDerivatives * (j.first + (j.to - j.from));
  return interval_of(last) < printed_ + 2;
}

unit* fast_run::deal() {
  // Short of chunks, units are walked one at a time, so that the one every later unit waits
  // for always has the chunks there are.
  if (!redo_.empty()) {
    unit* again = redo_.front();
    redo_.pop_front();
    ++walking_;
    return again;
  }
  if (cut_done_ || buffered_ >= kBufferedTours) return nullptr;
  if (scarce_ && placed_ != dealt_) return nullptr;
  unit& u = ring_[dealt_ % ring_size_];
  if (u.state != unit::kFree) return nullptr;
  u.resumed = false;
  if (n_ >= kSplit) {
    // Below a path deeper than the units the whole subtree is one.
    std::copy(path_, path_ + n_, u.path);
    u.n = n_;
    u.resumed = resuming_;
    cut_done_ = true;
  } else if (resuming_ && dealt_ == 0) {
    // The unit of the tour resumed after, and then the units after it.
    std::copy(after_, after_ + kSplit, u.path);
    u.n = kSplit;
    u.resumed = true;
    if (!cut_.resume(path_, n_, after_)) cut_done_ = true;
  } else if (int32_t next[kSplit]; cut_.next(next)) {
    std::copy(next, next + kSplit, u.path);
    u.n = kSplit;
  } else {
    cut_done_ = true;
    return nullptr;
  }
  u.state = unit::kWalking;
  u.number = dealt_;
  ++dealt_;
  ++walking_;
  return &u;
}

bool fast_run::add_slab() {
  if (scarce_ || spare_.size() + kSlab > spare_.capacity()) return false;
  chunk* slab = new (std::nothrow) chunk[kSlab];
  if (slab == nullptr) {
    scarce_ = true;
    return false;
  }
  slabs_.emplace_back(slab);
  for (int c = 0; c < kSlab; ++c) spare_.push_back(&slab[c]);
  return true;
}

// A chunk for unit u, or nullptr when there is none and u is not the oldest unit still
// walked: it is given up then and walked again later. The oldest waits for the chunks of the
// jobs under way and of the units given up, which every later unit waits for.
chunk* fast_run::get_chunk(worker& w, const unit& u) {
  if (w.spare.empty()) {
    lock_guard lock(mu_);
    constexpr size_t kTaken = 16;
    if (spare_.size() < kTaken) add_slab();
    while (spare_.empty()) {
      if (u.number != placed_) return nullptr;
      ++waiting_;
      cv_.wait(mu_);
      --waiting_;
    }
    const size_t n = std::min(spare_.size(), scarce_ ? size_t{1} : kTaken);
    w.spare.assign(spare_.end() - n, spare_.end());
    spare_.resize(spare_.size() - n);
  }
  chunk* c = w.spare.back();
  w.spare.pop_back();
  return c;
}

bool fast_run::walk(worker& w, unit& u, tour_search& search) {
  u.count = 0;
  int32_t path[64];
  std::copy(u.path, u.path + u.n, path);
  bool walkable = true;
  if (u.resumed) {
    walkable = search.resume(path, u.n, after_);
  } else {
    search.start(path, u.n);
  }
  while (walkable && search.next()) {
    if (u.count % kJobTours == 0) {
      chunk* c = get_chunk(w, u);
      if (c == nullptr) return false;
      u.chunks.push_back(c);
    }
    const int32_t* s = search.squares();
    uint8_t* to = u.chunks.back()->tours[u.count % kJobTours];
    for (int i = 0; i < kTourSquares; ++i) to[i] = static_cast<uint8_t>(s[i]);
    ++u.count;
  }
  return true;
}

void fast_run::give_up(unit& u) {
  spare_.insert(spare_.end(), u.chunks.begin(), u.chunks.end());
  u.chunks.clear();
  --walking_;
  redo_.push_back(&u);
  cv_.notify_all();
}

// A walked unit, and every walked one after it, get their places in the run.
void fast_run::place(unit& walked) {
  walked.state = unit::kWalked;
  --walking_;
  buffered_ += walked.count;
  while (placed_ < dealt_) {
    unit& u = ring_[placed_ % ring_size_];
    if (u.state != unit::kWalked) break;
    u.first = placed_tours_;
    const uint64_t take =
        placed_tours_ >= limit_ ? 0 : std::min<uint64_t>(u.count, limit_ - placed_tours_);
    u.jobs = 0;
    for (uint64_t from = 0; from < take; from += kJobTours) {
      const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(take, from + kJobTours));
      ready_.push_back({&u, static_cast<uint32_t>(from), to, u.first + from});
      ++u.jobs;
      ++jobs_;
    }
    if (observer != nullptr) {
      for (uint64_t t = 0; t < take; ++t) {
        int32_t s[kTourSquares];
        const uint8_t* q = u.chunks[t / kJobTours]->tours[t % kJobTours];
        for (int i = 0; i < kTourSquares; ++i) s[i] = q[i];
        observer(s);
      }
    }
    for (size_t c = u.jobs; c < u.chunks.size(); ++c) spare_.push_back(u.chunks[c]);
    placed_tours_ += u.count;
    ++placed_;
    if (u.jobs == 0) {
      free_unit(u);
    } else {
      u.state = unit::kPlaced;
    }
    if (placed_tours_ >= limit_) cut_done_ = true;  // nothing after the target is counted
  }
  tick();
}

// Its chunks are back already, but those of tours after the target.
void fast_run::free_unit(unit& u) {
  buffered_ -= u.count;
  u.state = unit::kFree;
  u.chunks.clear();
}

// Applies a worker's set of `interval` now, if that interval's increments may reach the
// tables: once the report before it is printed. Buckets others hold are left for later.
bool fast_run::drain(worker& w, uint64_t interval) {
  if (printed_now_.load(std::memory_order_acquire) < interval) return false;
  room_set& s = w.sets[interval % 2];
  const bool keys = s.keys_full();
  int left[kBuckets];
  int busy = 0;
  auto apply = [&](int b) {
    for (int d = 0; d < directs_; ++d)
      s.apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
    if (keys) {
      for (int f = 0; f < 4; ++f) s.apply_keys(f, tables[f + 1], b, hasher_.offsets[f]);
    }
  };
  for (int b = 0; b < kBuckets; ++b) {
    if (!buckets_[b].try_lock()) {
      left[busy++] = b;
      continue;
    }
    apply(b);
    buckets_[b].unlock();
  }
  for (int i = 0; i < busy; ++i) {
    lock_guard hold(buckets_[left[i]]);
    apply(left[i]);
  }
  s.direct_applied();
  if (keys) s.clear_keys();
  return true;
}

void fast_run::hash(worker& w, const std::vector<job>& jobs) {
  uint64_t counted[2] = {};  // derivatives queued per interval parity
  named& head = w.head;
  named& tail = w.tail;
  head.clear();
  tail.clear();
  moment_tour moment;
  bool holds = false;
  size_t done = 0;    // jobs hashed whole
  uint32_t stop = 0;  // where the first job not hashed whole stopped
  for (; done < jobs.size(); ++done) {
    const job& j = jobs[done];
    unit& u = *j.u;
    uint32_t t = j.from;
    for (; t < j.to; ++t) {
      const uint64_t number = j.first + (t - j.from);
      const uint64_t before = d0_ + kTourDerivatives * number;
      int32_t s[kTourSquares];
      const uint8_t* q = u.chunks[t / kJobTours]->tours[t % kJobTours];
      for (int i = 0; i < kTourSquares; ++i) s[i] = q[i];
      const uint64_t in = interval_of(before + 1), out = interval_of(before + kTourDerivatives);
      room_set& set = w.sets[in % 2];
      if (in == out) {
        if (w.interval[in % 2].load(std::memory_order_relaxed) != in) {
          // The set held the interval two before, whose report is printed: what is left in
          // it are its keys, already applied.
          set.clear_keys();
          set.direct_applied();
          w.interval[in % 2].store(in, std::memory_order_relaxed);
        }
        if ((set.direct_full() || set.keys_full()) && !drain(w, in)) {
          w.stuck = in;
          break;
        }
      }
      if (number == 0 && print_first_) {
        lock_guard lock(mu_);
        print_first_tour(s);
      }
      uint32_t slots[kMaxFunctions][kTourSquares], keys[4];
      hasher_.keys(s, slots[0], keys, slots + 1);
      if (in == out) {
        set.sort(slots, keys);
        counted[in % 2] += kTourDerivatives;
      } else {
        // Split at the moment: `due` derivatives before it, the rest after.
        const uint64_t due = report_count(in) - before;
        for (int i = 0; i < kTourSquares; ++i) {
          named& to = uint64_t(i) < due ? tail : head;
          for (int f = 0; f < tables_in_use; ++f) {
            const uint32_t slot = f == 0           ? slots[0][i]
                                  : f < kFunctions ? keys[f - 1] ^ hasher_.offsets[f - 1][i]
                                                   : slots[f - kFunctions + 1][i];
            to.push_back(uint64_t(f) << 32 | slot);
          }
        }
        counted[in % 2] += due;
        counted[out % 2] += kTourDerivatives - due;
      }
      if (interval_of(before + 1) != interval_of(before + kTourDerivatives + 1)) {
        holds = true;
        std::memcpy(moment.squares, s, sizeof s);
        moment.number = number;
      }
    }
    if (t < j.to) {
      stop = t;
      break;
    }
  }
  room_set::publish();
  lock_guard lock(mu_);
  for (int p = 0; p < 2; ++p) sorted_[p] += counted[p];
  if (!tail.empty()) {
    const uint64_t in = interval_of(d0_ + kTourDerivatives * moment.number + 1);
    tail_[in % 2].insert(tail_[in % 2].end(), tail.begin(), tail.end());
    head_[(in + 1) % 2].insert(head_[(in + 1) % 2].end(), head.begin(), head.end());
  }
  if (holds) held_[interval_of(d0_ + kTourDerivatives * moment.number + 1) % 2] = moment;
  for (size_t n = 0; n < done; ++n) {
    unit& u = *jobs[n].u;
    --jobs_;
    spare_.push_back(u.chunks[jobs[n].from / kJobTours]);
    if (--u.jobs == 0) free_unit(u);
  }
  // A set is full and may not be applied yet: the rest waits for the report before it.
  for (size_t n = jobs.size(); n-- > done;) {
    job rest = jobs[n];
    if (n == done) {
      rest.first += stop - rest.from;
      rest.from = stop;
    }
    ready_.push_front(rest);
  }
  open_report();
  check_end();
  if (scarce_) {
    cv_.notify_all();  // chunks came back
  } else {
    wake(done < jobs.size() ? 2 : 1);
  }
}

void fast_run::apply_named(const named& list, int b) {
  for (uint64_t e : list) {
    const uint32_t slot = static_cast<uint32_t>(e);
    if (int(slot >> kBucketBits) == b) bump(tables[e >> 32], slot);
  }
}

void fast_run::open_report() {
  if (report_open_) return;
  const uint64_t m = printed_;
  if (sorted_[m % 2] != needed(m)) return;
  report_open_ = true;
  gathering_ = true;
  reporting_ = m;
  next_task_ = 0;
  tasks_done_ = 0;
  cv_.notify_all();
}

// The CRC keys of source buckets [kGatherBuckets * task, ...) from every set of the
// interval, one run a bucket.
void fast_run::gather_task(int task) {
  const uint64_t m = reporting_;
  const int p = static_cast<int>(m % 2);
  for (int q = task * kGatherBuckets; q < (task + 1) * kGatherBuckets; ++q) {
    for (int f = 0; f < 4; ++f) {
      uint32_t n = 0;
      for (int t = 0; t < threads_; ++t) {
        const worker& w = workers_[t];
        if (w.interval[p].load(std::memory_order_relaxed) == m) n += w.sets[p].keys_in(f, q);
      }
      if (n > gather_limit_ || gathered_ == nullptr) {
        gathered_n_[f][q] = kNotGathered;
        continue;
      }
      uint16_t* to = gathered(f, q);
      for (int t = 0; t < threads_; ++t) {
        const worker& w = workers_[t];
        if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
        const uint32_t k = w.sets[p].keys_in(f, q);
        std::memcpy(to, w.sets[p].keys_of(f, q), sizeof(uint16_t) * k);
        to += k;
      }
      gathered_n_[f][q] = n;
    }
  }
}

// Buckets [kTaskBuckets * task, ...) of every table: what the interval's sets still hold,
// then a scan of each.
void fast_run::run_task(int task) {
  const uint64_t m = reporting_;
  const int p = static_cast<int>(m % 2);
  const named* lists[2];
  {
    lock_guard lock(mu_);
    lists[0] = &tail_[p];
    lists[1] = head_applied_[p] ? nullptr : &head_[p];
  }
  for (int b = task * kTaskBuckets; b < (task + 1) * kTaskBuckets; ++b) {
    lock_guard hold(buckets_[b]);
    for (int t = 0; t < threads_; ++t) {
      worker& w = workers_[t];
      if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
      for (int d = 0; d < directs_; ++d) {
        w.sets[p].apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
      }
      for (int f = 0; f < 4; ++f) {
        // The passes over the keys this bucket could not gather.
        const uint32_t* o = hasher_.offsets[f];
        for (int i = 0; i < kTourSquares; ++i) {
          const int q = b ^ static_cast<int>(o[i] >> kBucketBits);
          if (gathered_n_[f][q] != kNotGathered) continue;
          add_offsets(tables[f + 1], uint32_t(b) << kBucketBits, w.sets[p].keys_of(f, q),
                      w.sets[p].keys_in(f, q), static_cast<uint16_t>(o[i]));
        }
      }
    }
    for (int f = 0; f < 4; ++f) {
      const uint32_t* o = hasher_.offsets[f];
      for (int i = 0; i < kTourSquares; ++i) {
        const int q = b ^ static_cast<int>(o[i] >> kBucketBits);
        const uint32_t n = gathered_n_[f][q];
        if (n == kNotGathered) continue;
        if (i + 1 < kTourSquares) {
          // The next pass's keys on their way while this one runs.
          const int next = b ^ static_cast<int>(o[i + 1] >> kBucketBits);
          const uint32_t ahead = gathered_n_[f][next];
          const char* at = reinterpret_cast<const char*>(gathered(f, next));
          if (ahead != kNotGathered) {
            for (uint32_t byte = 0; byte < 2 * ahead; byte += 64) __builtin_prefetch(at + byte);
          }
        }
        add_offsets(tables[f + 1], uint32_t(b) << kBucketBits, gathered(f, q), n,
                    static_cast<uint16_t>(o[i]));
      }
    }
    for (const named* list : lists) {
      if (list != nullptr) apply_named(*list, b);
    }
    for (int f = 0; f < tables_in_use; ++f) {
      parts_[f][b] = scan_packed(tables[f], b, b + 1, tables[f].max_collisions);
    }
  }
}

// Every task is done: the block, a checkpoint if one is due, and the interval's sets free.
void fast_run::finish_report() {
  const uint64_t m = reporting_;
  const int p = static_cast<int>(m % 2);
  for (int f = 0; f < tables_in_use; ++f) fold_parts(tables[f], parts_[f], kBuckets);
  derivatives = report_count(m);
  moment_tour moment;
  {
    lock_guard lock(mu_);
    print_report(derivatives);
    moment = held_[p];
  }
  if (checkpoints_on()) {
    // A checkpoint ends at a tour: the rest of the tour that holds the moment goes in first.
    const named* rest;
    {
      lock_guard lock(mu_);
      rest = &head_[1 - p];
      head_applied_[1 - p] = true;
    }
    for (uint64_t e : *rest) bump(tables[e >> 32], static_cast<uint32_t>(e));
    const uint64_t counted = moment.number + 1;
    checkpoint_after_report(moment.squares, t0_ + counted, d0_ + kTourDerivatives * counted,
                            target_);
  }
  lock_guard lock(mu_);
  sorted_[p] = 0;
  head_[p].clear();
  tail_[p].clear();
  head_applied_[p] = false;
  report_open_ = false;
  printed_ = m + 1;
  printed_now_.store(m + 1, std::memory_order_release);
  open_report();
  check_end();
  cv_.notify_all();
}

void fast_run::check_end() {
  if (finished_) return;
  if (jobs_ != 0 || report_open_) return;
  const bool met = limit_ != kNone && placed_tours_ >= limit_;
  const bool exhausted = cut_done_ && walking_ == 0 && redo_.empty() && placed_ == dealt_;
  if (!met && !exhausted) return;
  const uint64_t last = last_report(std::min(placed_tours_, limit_));
  if (last != kNone && printed_ <= last) return;
  finished_ = true;
  met_ = met;
  cv_.notify_all();
}

fast_run::take fast_run::choose(int id, int& task, std::vector<job>& jobs,
                                std::vector<unit*>& units) {
  worker& w = workers_[id];
  while (true) {
    if (finished_) return take::finished;
    if (report_open_ && next_task_ < (gathering_ ? kGatherTasks : kTasks)) {
      task = next_task_++;
      return take::task;
    }
    if (w.stuck != kNone && printed_ >= w.stuck) w.stuck = kNone;
    // Several jobs or units at a time, so that the lock is taken less often.
    jobs.clear();
    uint32_t tours_taken = 0;
    while (w.counts && w.stuck == kNone && !ready_.empty() && job_allowed(ready_.front()) &&
           tours_taken < kTakenTours) {
      jobs.push_back(ready_.front());
      tours_taken += jobs.back().to - jobs.back().from;
      ready_.pop_front();
    }
    if (!jobs.empty()) return take::job;
    units.clear();
    while (units.size() < kTakenUnits) {
      unit* u = deal();
      if (u == nullptr) break;
      units.push_back(u);
    }
    if (!units.empty()) return take::unit;
    check_end();  // the dealer may have just run dry
    if (finished_) continue;
    ++waiting_;
    cv_.wait(mu_);
    --waiting_;
  }
}

void fast_run::work(int id) NO_THREAD_SAFETY_ANALYSIS {
  worker& w = workers_[id];
  // Everything a thread fills it maps itself, so that its pages are first touched where they
  // are used, and side by side with the other threads.
  // Made when first needed: a short run starts threads that never walk or hash.
  std::optional<tour_cache> cache;
  std::optional<tour_search> search;
  std::vector<job>& jobs = w.jobs;
  std::vector<unit*>& units = w.units;
  std::vector<bool>& walked = w.walked;
  // The lock is held here except while a piece of work is done.
  mu_.lock();
  while (true) {
    int task = 0;
    const take what = choose(id, task, jobs, units);
    if (what == take::finished) break;
    mu_.unlock();
    pause_if_slow(id);
    if (what == take::task) {
      mu_.lock();
      const bool gather = gathering_;
      mu_.unlock();
      if (gather) {
        gather_task(task);
      } else {
        run_task(task);
      }
      mu_.lock();
      if (++tasks_done_ == (gather ? kGatherTasks : kTasks)) {
        if (gather) {
          gathering_ = false;
          next_task_ = 0;
          tasks_done_ = 0;
          cv_.notify_all();
        } else {
          mu_.unlock();
          finish_report();
          mu_.lock();
        }
      }
    } else if (what == take::job) {
      if (!w.tried) make_rooms(w);
      if (w.counts) {
        hash(w, jobs);
        mu_.lock();
      } else {
        mu_.lock();
        for (size_t n = jobs.size(); n-- > 0;) ready_.push_front(jobs[n]);
        wake(1);
      }
    } else {
      walked.clear();
      if (!search) {
        cache.emplace(cache_budget_);
        search.emplace(&*cache);
      }
      for (unit* u : units) walked.push_back(walk(w, *u, *search));
      mu_.lock();
      const uint64_t before = jobs_;
      for (size_t i = 0; i < units.size(); ++i) {
        if (walked[i]) {
          place(*units[i]);
        } else {
          give_up(*units[i]);
        }
      }
      open_report();
      check_end();
      wake(static_cast<int>(jobs_ - before) + 1);
    }
  }
  if (id != 0) --live_;
  cv_.notify_all();
  mu_.unlock();
}

// Every job is done and no one touches the tables but this thread.
void fast_run::settle() {
  for (int p = 0; p < 2; ++p) {
    for (int t = 0; t < threads_; ++t) {
      worker& w = workers_[t];
      const uint64_t m = w.interval[p].load(std::memory_order_relaxed);
      if (m == kNone || m < printed_) continue;
      for (int b = 0; b < kBuckets; ++b) {
        for (int d = 0; d < directs_; ++d) {
          w.sets[p].apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
        }
        for (int f = 0; f < 4; ++f) w.sets[p].apply_keys(f, tables[f + 1], b, hasher_.offsets[f]);
      }
      w.sets[p].clear_keys();
    }
    for (int b = 0; b < kBuckets; ++b) {
      apply_named(tail_[p], b);
      if (!head_applied_[p]) apply_named(head_[p], b);
    }
  }
}

// Under a limit on the address space, what the run maps is fitted into what is left: rooms,
// caches and threads fewer and smaller, until they fit with a margin for the rest of the
// process (thread stacks and the heap, one arena of it).
void fast_run::fit_address_space() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
  size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kMargin = size_t{24} << 20;
  const size_t left = limit.rlim_cur > used + kMargin ? limit.rlim_cur - used - kMargin : 0;
  constexpr size_t kStack = size_t{1} << 20;
  const size_t gathered = sizeof(uint16_t) * 4 * kBuckets * kGathered + (size_t{2} << 20);
  auto need = [&] {
    // A set is mapped with 2 MiB to spare, given back at once.
    const size_t set = room_set::bytes(directs_, room_, key_room_) + (size_t{2} << 20);
    return threads_ * (2 * set + cache_budget_ + kStack) + (gather_ ? gathered : 0) +
           size_t(reserve_chunks_) * sizeof(chunk);
  };
  while (need() > left) {
    if (room_ > 512 || cache_budget_ > (size_t{1} << 20)) {
      room_ = std::max<uint32_t>(room_ / 2, 256);
      key_room_ = std::max<uint32_t>(key_room_ / 2, 16);
      cache_budget_ /= 2;
    } else if (gather_) {
      gather_ = false;
    } else if (threads_ > 1) {
      --threads_;
    } else {
      break;
    }
  }
  if (need() > left) reserve_chunks_ = 16;
}

// Rooms fail only under an address-space limit tighter than fit_address_space foresaw; a
// thread without any only walks and scans.
void fast_run::make_rooms(worker& w) {
  w.tried = true;
  w.counts = false;
  for (int shrink = 0; shrink <= 6 && !w.counts; ++shrink) {
    w.counts = w.sets[0].make(directs_, room_ >> shrink, key_room_ >> shrink) &&
               w.sets[1].make(directs_, room_ >> shrink, key_room_ >> shrink);
  }
}

void* thread_main(void* arg) {
  fast_run* run = current;
  run->work(static_cast<int>(reinterpret_cast<intptr_t>(arg)) + 1);
  run->left();
  return nullptr;
}

bool fast_run::go() {
  {
    lock_guard lock(mu_);
    check_end();  // a target already met
  }
  const size_t stack = directs_ == 1 ? size_t{256} << 10 : size_t{1} << 20;
  current = this;
  const int started = start_threads(threads_ - 1, stack, thread_main);
  {
    lock_guard lock(mu_);
    live_ += started;
  }
  work(0);
  lock_guard lock(mu_);
  if (settle_) settle();
  if (met_) {
    tours = t0_ + limit_;
    derivatives = d0_ + kTourDerivatives * limit_;
    return true;
  }
  // Exhausted: every thread leaves before the run's memory goes.
  while (live_ != 0) cv_.wait(mu_);
  while (left_.load(std::memory_order_acquire) != started) sched_yield();
  tours = t0_ + placed_tours_;
  derivatives = d0_ + kTourDerivatives * placed_tours_;
  return false;
}

}  // namespace

void observe_commits(void (*fn)(const int32_t* squares)) {
  observer = fn;
}

void set_room_sizes(uint32_t room, uint32_t key_room) {
  forced_room = room;
  forced_key_room = key_room;
}

void slow_thread(int thread, unsigned micros) {
  slow_id = thread;
  slow_micros = micros;
}

bool parallel_walk(int32_t start, const walk_options& o) {
  // The path play(start) begins with: this thread's path and start.
  int32_t path[64];
  std::memcpy(path, moves, sizeof(int32_t) * k);
  path[k] = start;
  const int32_t n = k + 1;
  // A run that meets its target leaves its threads where they are, so it is never freed;
  // kept where it can be found, it is not lost either.
  static std::vector<std::unique_ptr<fast_run>>& kept = *new std::vector<std::unique_ptr<fast_run>>;
  auto run = std::make_unique<fast_run>(o, path, n);
  if (run->go()) {
    kept.push_back(std::move(run));
    return true;
  }
  run.reset();
  // The end of an exhausted search: play's calls below the path counted, and the path as it
  // was.
  jumps += count_calls(path, n).calls;
  set_path(path, n - 1);
  return false;
}

}  // namespace hoppath
