// The temporary files of saves: a save writes a new file of a unique name beside the
// checkpoint and renames it over it. Their names, the one a save has under way (for a
// signal's handler to remove), those a killed process left behind, and the name a
// checkpoint's path leads to.
#ifndef HOPPATH_CHECKPOINT_TEMP_H_
#define HOPPATH_CHECKPOINT_TEMP_H_

#include <string>

namespace hoppath {

// A new temporary file of a unique name in path's folder, so that no run ever writes into a file
// another process has open, with the permissions of any file the program creates (0644 less
// the umask); its name in *temp. It is the pending one until remove_temp or forget_pending.
// Returns its descriptor, or -1 with the name pattern in *temp.
int create_temp(const std::string& path, std::string* temp);
// Removes it: it is no longer pending.
void remove_temp(const std::string& temp);
// The pending file has its name now (renamed): a signal no longer removes it.
void forget_pending();

// Whether `name` (a name in path's folder) is one a save to path gives its temporary files.
bool is_checkpoint_temp(const std::string& path, const std::string& name);

// Removes the temporary files of saves to path that a killed process left behind, skipping
// any for which in_use(file) holds. Only for the one process allowed to save to path (see
// checkpoint/lock.h): another process's temporary files have names of other files. Returns how
// many it removed.
int remove_stale_temps(const std::string& path, bool (*in_use)(const std::string& file));

// The name path leads to: path, or where the symbolic links it is lead, as far as they go.
// A save writes there, so that a link to a checkpoint stays a link to it.
std::string followed(const std::string& path);

// The folder path names a file in ("." for none) and the file's own name.
std::string folder_of(const std::string& path);
std::string base_of(const std::string& path);

// Removes the temporary file of the save under way, if there is one. Async-signal-safe: for a
// handler of the signals that end the process.
void remove_pending_temp();

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_TEMP_H_
