// hoppath-mpi's checkpoints: a share of the tables per rank and a manifest on rank 0 that ties
// one save's shares together (checkpoint/set.h), saved and resumed by every rank in step.
//
// A save comes at a report moment, once the fold has brought every rank to it: rank 0 says
// whether one is due (so that every rank agrees whatever its clock says), and every rank writes
// its share, by the thread that finished the report, before any thread counts past the moment.
// The rest goes on in the background while the rank hashes on, on a thread of its own as
// hoppath's commit does: the rank flushes its share and puts it in place, rank 0 gathers what
// each wrote, puts the manifest in place and says whether it is, and every rank removes the
// shares the manifest no longer names. Those collectives run on a communicator of their own,
// started and tested by the thread that owns MPI (mpi/chore.h), so that they never meet the
// link's traffic; the link does not end before they do, and a save waits for the one before
// it. A resume reads everything on every rank before anything is used, and all ranks go on or
// none.
//
// Who owns what: the save under way (pending_), kept_ and kill_ are the background thread's
// from its start until it is joined, which the next save, the search's end and end() do before
// they touch any of them; the collectives it asks for are handed over under mu_.
#ifndef HOPPATH_MPI_SAVES_H_
#define HOPPATH_MPI_SAVES_H_

#include <mpi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "base/thread.h"
#include "checkpoint/format.h"
#include "checkpoint/set.h"
#include "collisions/slot_table.h"
#include "driver/run.h"
#include "engine/save_policy.h"
#include "engine/saver.h"
#include "mpi/chore.h"

namespace hoppath {

class mpi_engine;

// For tests: with HOPPATH_TEST_KILL_IN_BACKGROUND=N in a rank's environment, the rank kills
// itself with SIGKILL during the background part of its Nth save, once its share is in place
// and the run has reached the next report moment: a crash while the ranks hash on past a save
// not yet committed.
constexpr char kKillInBackgroundVariable[] = "HOPPATH_TEST_KILL_IN_BACKGROUND";

class rank_saves : public checkpoint_keeper, public saver, public mpi_chore {
 public:
  // For the rank of MPI_COMM_WORLD that calls it, saving what `engine` counts; locked() runs
  // once this rank holds its lock.
  explicit rank_saves(mpi_engine& engine, void (*locked)() = nullptr);
  ~rank_saves() override;

  int open(const std::string& file, std::string* line) override;
  saver* start(const checkpoint_key& key, uint64_t every, const table_set& tables,
               out_writer& out) override;
  load_result load(const checkpoint_key& key, table_set& tables, checkpoint* c,
                   std::string* reason) override;
  void end() override;

  void checksum_with(job_pool* workers) override { workers_ = workers; }
  // Rank 0's clock decides, for every rank.
  bool due(uint64_t tours, uint64_t target) override;
  void after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                    uint64_t target) override;

  // The save's collectives, on the thread that owns MPI.
  bool step() override HOPPATH_EXCLUDES(mu_);
  void finish() override HOPPATH_EXCLUDES(mu_);

 private:
  enum class collective { gather, bcast, barrier };
  // What the background part of a save needs of the moment it was written at.
  struct pending {
    uint64_t save = 0;
    bool written = false;
    written_checkpoint share;  // this rank's
    std::string error;         // why it could not be written
    checkpoint state;          // rank 0's: the manifest's but the shares
    table_set figures;         // rank 0's: the tables' layouts and report figures
    uint64_t reports = 0;      // report moments reached when it was written
  };

  static void background_main(void* self, int);
  void background() HOPPATH_EXCLUDES(mu_);
  // From the background: runs one collective on comm_, of `bytes` a rank, rank 0 the root.
  void exchange(collective kind, const void* send, void* recv, int bytes) HOPPATH_EXCLUDES(mu_);
  // On the thread that owns MPI: starts it.
  void begin(collective kind, const void* send, void* recv, int bytes, MPI_Request* r);
  void kill_for_test(const pending& p);
  void warn(const std::string& line) const;

  mpi_engine& engine_;
  void (*const locked_)();
  std::string file_;
  checkpoint_key key_;
  set_rank me_;
  const table_set* tables_ = nullptr;  // the run's, given at start
  job_pool* workers_ = nullptr;
  std::string output_;               // rank 0's standard output so far
  uint64_t kept_ = 0;                // the save the manifest names: 0 for none
  uint64_t next_ = 1;                // the next save's number
  std::optional<save_clock> clock_;  // from start
  kill_after_save kill_;
  bool ended_ = false;
  MPI_Comm comm_;                     // the saves' own, for the collectives in the background
  std::atomic<uint64_t> reports_{0};  // report moments reached (due calls)
  int backgrounds_ = 0;               // saves whose background has begun, for kill_for_test
  bool inline_ = false;               // no thread for the background: it runs where MPI is
  pending pending_;

  // A collective the background asks for, and the thread that owns MPI runs.
  mutex mu_;
  condition answered_;
  std::atomic<bool> asked_{false};  // one is asked for and not yet answered
  collective kind_ HOPPATH_GUARDED_BY(mu_) = collective::gather;
  const void* send_ HOPPATH_GUARDED_BY(mu_) = nullptr;
  void* recv_ HOPPATH_GUARDED_BY(mu_) = nullptr;
  int bytes_ HOPPATH_GUARDED_BY(mu_) = 0;
  bool started_ HOPPATH_GUARDED_BY(mu_) = false;
  bool answer_ HOPPATH_GUARDED_BY(mu_) = false;
  MPI_Request request_ HOPPATH_GUARDED_BY(mu_);
  bool background_ HOPPATH_GUARDED_BY(mu_) = false;  // a save's background is under way
  condition quiet_;         // background_ went false, or a collective was asked for
  thread_group committer_;  // last: joined before the rest goes
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_SAVES_H_
