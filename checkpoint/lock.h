// One run at a time per checkpoint: two runs saving to one file would each take the other's
// saves for their own, and a resume would mix them. "One file" whatever names lead to it: the
// name given, another spelling of its folder, a symbolic link to it, a hard link.
//
// Two exclusive flocks, held for the run's whole life; the kernel lets go of them when the
// process ends, however it ends.
//   FILE.lock, beside FILE where its symbolic links lead (checkpoint/save.h followed): every
//     name of the folder and every link to FILE reach it, and it is there before FILE is, so
//     that it holds while there is no checkpoint yet. A run that ends normally, or by SIGINT,
//     SIGTERM or SIGHUP, removes it; one killed otherwise leaves it, unlocked, and the next run
//     takes it over. It holds the process id of its holder, for another run's refusal.
//   FILE itself, where it exists: a hard link is another name of the file, with a FILE.lock of
//     its own. A save replaces FILE by a new file, and a lock on the old one would no longer be
//     one on FILE, so every save locks its new file before the rename puts it in FILE's place,
//     and lets go of the old one after. A run that finds FILE locked holds the file another run
//     saves to, or saved to until a moment ago: it checks that FILE is still the file it
//     locked, and tries again where it is not.
// On a shared file system (NFS) flocks are the server's byte-range locks, across machines
// where the server keeps them; the process named in a refusal may then run on another machine.
#ifndef HOPPATH_CHECKPOINT_LOCK_H_
#define HOPPATH_CHECKPOINT_LOCK_H_

#include <string>

namespace hoppath {

enum class lock_result {
  taken,   // this process alone saves to FILE now
  busy,    // another live process holds it: *error names that process where it can
  failed,  // FILE.lock cannot be made: *error says why
};

// Takes the locks of the checkpoint at path for the life of the process, and arranges that the
// signals that end a run remove FILE.lock and the temporary file of a save under way. Once
// taken, the temporary files a killed run left behind are removed.
lock_result lock_checkpoint(const std::string& path, std::string* error);

// Removes FILE.lock and lets go of both locks.
void unlock_checkpoint();

// The lock file's name for the checkpoint at path.
std::string lock_path(const std::string& path);

// For a save (checkpoint/save.h). Whether `file` (where path's links lead) is the checkpoint
// this process locked.
bool is_locked_file(const std::string& file);
// Locks the new file of a save, open as fd: a descriptor of it that holds the lock, or -1.
int lock_new_file(int fd);
// Once the new file is in place: it is the one locked, with the descriptor lock_new_file gave.
void hand_lock_to(int fd);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_LOCK_H_
