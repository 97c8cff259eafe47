// Taking a checkpoint for one run, and the lines that refuse it: hoppath's one file and each
// rank's share of hoppath-mpi's.
#ifndef HOPPATH_DRIVER_CHECKPOINT_OPEN_H_
#define HOPPATH_DRIVER_CHECKPOINT_OPEN_H_

#include <string>

namespace hoppath {

// Takes checkpoint `file` for this run alone, by the lock of `lock_name` (checkpoint/lock.h),
// and makes sure a save can be written at `probe`. Returns 0, or the status to end with
// (driver/status.h) and in *line what says why, with no program name. `rank` is the rank of a
// job across processes, whose lines name it, or -1 in one process; `locked`, if given, runs
// once the lock is taken.
int open_checkpoint(const std::string& file, const std::string& lock_name, const std::string& probe,
                    int rank, void (*locked)(), std::string* line);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_CHECKPOINT_OPEN_H_
