// One run at a time per checkpoint: two runs saving to one FILE would each take the other's
// saves for their own, and a resume would mix them.
//
// The lock is an exclusive flock on FILE.lock beside FILE (FILE itself is replaced at every
// save, and a lock on it would go with the old file). It is held for the run's whole life,
// and the kernel lets go of it when the process ends, however it ends. A run that ends
// normally, or by SIGINT, SIGTERM or SIGHUP, removes FILE.lock; one killed otherwise leaves
// it, unlocked, and the next run takes it over.
#ifndef HOPPATH_CHECKPOINT_LOCK_H_
#define HOPPATH_CHECKPOINT_LOCK_H_

#include <string>

namespace hoppath {

enum class lock_result {
  taken,   // this process alone saves to FILE now
  busy,    // another live process holds it: *error names that process where it can
  failed,  // FILE.lock cannot be made: *error says why
};

// Takes the lock of the checkpoint at path for the life of the process, and arranges that the
// signals that end a run remove FILE.lock and the temporary file of a save under way. Once
// taken, the temporary files a killed run left behind are removed.
lock_result lock_checkpoint(const std::string& path, std::string* error);

// Removes FILE.lock, which this process holds; the lock itself goes with the process.
void unlock_checkpoint();

// The lock file's name for the checkpoint at path.
std::string lock_path(const std::string& path);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_LOCK_H_
