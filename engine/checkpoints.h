// A run's checkpoints: when they are saved and what goes in.
//
// A save comes at a report moment, once the tour that holds it is counted whole and every
// increment is applied, so that the state saved ends at a tour: the counters, that tour, the
// tables and the standard output up to and including the report. The first report moment of a
// run saves, and after that the first report moment at least `every` seconds after the last
// save. The file is written before the run goes on, and flushed to the disk and renamed into
// place by a thread of its own while it does. A save that fails says so on stderr and the run goes
// on: its output is its result, and the previous checkpoint stays for a crash before the next save,
// which tries again.
//
// Who owns what: the run's driver makes the object and hands it to the engine in the tally;
// after_report is called by the thread that finishes a report, one report after another, and
// finish and end by the driver once the engine has returned. The commit thread owns
// `in_progress_` and `kill_` from its start until it is joined, which the next save and
// finish do before they touch either.
#ifndef HOPPATH_ENGINE_CHECKPOINTS_H_
#define HOPPATH_ENGINE_CHECKPOINTS_H_

#include <cstdint>
#include <string>

#include "base/thread.h"
#include "checkpoint/format.h"
#include "checkpoint/save.h"
#include "engine/save_policy.h"
#include "engine/saver.h"

namespace hoppath {

class out_writer;
struct table_set;

class checkpoints : public saver {
 public:
  // Saves `tables` to `path` from now on, bound to `key`; records `out` from here.
  checkpoints(const std::string& path, const checkpoint_key& key, uint64_t every,
              const table_set& tables, out_writer& out);
  // Stops recording standard output once the last save is committed.
  ~checkpoints() override;
  checkpoints(const checkpoints&) = delete;
  checkpoints& operator=(const checkpoints&) = delete;

  // The first report moment of a run saves, then the first at least `every` seconds after the
  // last save; the one that ends the run does not, since nothing would be left to resume.
  bool due(uint64_t tours, uint64_t target) override;
  void checksum_with(job_pool* workers) override { in_progress_.workers = workers; }
  // For the engines (saver), and once more held to due: a test may call it alone.
  void after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                    uint64_t target) override;

  // Waits until the last save is on the disk, or has failed and said so.
  void finish();

  // Called, on the thread that commits, with the tours a save holds once it is in place.
  void on_kept(void (*fn)(uint64_t tours)) { kept_ = fn; }

  // The run is over and its output out whole: waits for the last save and removes the
  // checkpoint, which holds nothing the output does not (and 320 MiB or more of tables). The
  // same command then starts the run again from the beginning.
  void end();

 private:
  static void commit_main(void* self, int);
  void commit();
  void say(const std::string& line) const;

  const std::string file_;
  const checkpoint_key key_;
  save_clock clock_;
  const table_set& tables_;
  out_writer& out_;
  std::string output_;  // standard output so far
  bool ended_ = false;
  written_checkpoint in_progress_;
  uint64_t in_progress_tours_ = 0;
  void (*kept_)(uint64_t tours) = nullptr;
  kill_after_save kill_;
  thread_group committer_;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_CHECKPOINTS_H_
