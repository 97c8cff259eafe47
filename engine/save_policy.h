// When a run saves, and what it says of its saves: one rule for hoppath's checkpoints
// (engine/checkpoints.h) and for the saves across the ranks of hoppath-mpi (mpi/saves.h).
#ifndef HOPPATH_ENGINE_SAVE_POLICY_H_
#define HOPPATH_ENGINE_SAVE_POLICY_H_

#include <cstdint>
#include <string>

#include "checkpoint/save.h"

namespace hoppath {

// The first report moment of a run saves, and after that the first at least `every` seconds
// after the last save; the moment that ends the run does not, since nothing would be left to
// resume.
class save_clock {
 public:
  explicit save_clock(uint64_t every) : every_(every) {}
  bool due(uint64_t tours, uint64_t target) const;
  // A save was made now.
  void saved();

 private:
  const uint64_t every_;
  bool saved_once_ = false;
  double last_ = 0;
};

// For tests: with kKillAfterSaveVariable=N in the environment the process kills itself with
// SIGKILL once its Nth save is committed or has failed, as a crash right then would.
class kill_after_save {
 public:
  void committed();

  // The bytes the saves have written, for the kill part way through one (kSaveKillAtVariable):
  // given to each save's written_checkpoint.
  saved_bytes written;

 private:
  int commits_ = 0;
};

// What a commit of `file` that did not end as done says (with no program name); "" for done.
std::string commit_line(commit_result r, const std::string& file, const std::string& error);
// A save that could not be written.
std::string save_failed_line(const std::string& file, const std::string& error);
// A checkpoint that the end of a run could not remove.
std::string remove_failed_line(const std::string& file, const std::string& error);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_SAVE_POLICY_H_
