// The scheduler: which thread does what next.
//
// No thread has a role. Each takes, in this order, a task of the open report, hash jobs, or
// units to walk, and sleeps only when none of them can be had; each part it takes work from
// has its own lock (engine/dealer.h, placement.h, jobs.h, counting.h, reporting.h), and
// none is held while the work is done. The run ends when its tours are all counted, or the
// tree is exhausted, and every report they bring is printed; the scheduler then wakes every
// thread, and each leaves.
#ifndef HOPPATH_ENGINE_SCHEDULER_H_
#define HOPPATH_ENGINE_SCHEDULER_H_

#include <atomic>
#include <cstdint>

#include "engine/settings.h"
#include "engine/wakeup.h"

namespace hoppath {

class chunk_pool;
class counting;
class dealer;
class job_queue;
class placement;
class reporting;
class run_output;
class tour_search;
struct chunk;
struct hash_job;
struct unit;
struct worker;

// The parts of one run, which its threads are given.
struct run_parts {
  const run_settings& settings;
  chunk_pool& chunks;
  dealer& deal;
  placement& places;
  job_queue& jobs;
  counting& count;
  reporting& report;
  run_output& output;
  wakeup& wake;
};

class scheduler {
 public:
  explicit scheduler(const run_parts& parts) : parts_(parts) {}

  // Thread `id`'s part of the run (0 is the calling thread's); returns once the run is over.
  void work(int id);
  // A task of the open report or a few hash jobs for worker `id`, done by a thread that has
  // other work of its own (the link's, between its polls): false if there was none to take.
  // It never waits for work, nor walks a unit, whose time has no bound.
  bool lend(int id);

  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // The run ended with its tour target met (else with the tree exhausted).
  bool met() const { return met_.load(std::memory_order_acquire); }
  // Threads that did a piece of work.
  int took_part() const { return took_part_.load(std::memory_order_acquire); }

  // Ends the run if it is over.
  void check_end();

  // For hooks that start the threads together: `n` threads, the calling one included, run.
  void started(int n) { expected_.store(n, std::memory_order_release); }

 private:
  bool walk(worker& w, unit& u, tour_search& search, int id);
  void walked(unit& u);
  void hash(worker& w);
  chunk* get_chunk(worker& w, unit& u, int id);
  bool report_or_hash(worker& w, bool& took_part, int id);
  void help(worker& w, int id, uint64_t seen);
  void give(chunk* const* c, size_t n);
  void took_work(bool& took_part, int id);
  void slow_report() const;
  bool allowed(const hash_job& j) const;
  void lent();
  void unstick(worker& w);
  bool has_rooms(worker& w);

  const run_parts parts_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> met_{false};
  std::atomic<int> took_part_{0};
  std::atomic<int> entered_{0};
  std::atomic<int> expected_{-1};
  std::atomic<int> first_{0};  // threads that had a piece of work, under start_together
  std::atomic<int> waiting_for_chunks_{0};  // threads of the oldest unit the pool has none for
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_SCHEDULER_H_
