/*
 * Takes a checkpoint in two steps, the lock and then a trial of writing, and turns a failure of
 * either into an exit status and one line of text. The lock comes first, so a run refused as busy
 * never reaches the callback or the write probe.
 */
#include "driver/checkpoint_open.h"

#include "checkpoint/lock.h"
#include "checkpoint/save.h"
#include "driver/status.h"

namespace hoppath {

int open_checkpoint(const std::string& file, const std::string& lock_name, const std::string& probe,
                    int rank, void (*locked)(), std::string* line) {
  // One process is a run; processes across machines are a job, whose lines name the rank.
  const std::string on_rank = rank < 0 ? "" : " on rank " + std::to_string(rank);
  const std::string who = rank < 0 ? "run" : "job";
  std::string why;
  switch (lock_checkpoint(lock_name, &why)) {
    case lock_result::taken:
      break;
    case lock_result::busy:
      *line = "checkpoint " + file + " is in use by another " + who + " (" +
              (rank < 0 ? "" : "rank " + std::to_string(rank) + ": ") + why + "): one " + who +
              " at a time saves to a checkpoint";
      return kBusyCheckpointStatus;
    case lock_result::failed:
      *line = "cannot write checkpoint " + file + on_rank + ": " + why;
      return kUnwritableCheckpointStatus;
  }
  // The callback runs before the write probe, so it has already run when an unwritable checkpoint
  // is refused.
  if (locked != nullptr) locked();
  if (!checkpoint_writable(probe, &why)) {
    *line = "cannot write checkpoint " + file + on_rank + ": " + why;
    return kUnwritableCheckpointStatus;
  }
  return 0;
}

}  // namespace hoppath
