// Writing a checkpoint so that a crash at any instant leaves the previous one or the new one.
//
// The file is written as FILE.tmp in FILE's folder, flushed to the disk, renamed over FILE,
// and the folder flushed, so that the rename itself survives a crash. The tables are streamed
// from their own memory into the file: a save needs no second copy of them. The pool's
// workers, where it has any, checksum slices of it while it is written.
#ifndef HOPPATH_CHECKPOINT_SAVE_H_
#define HOPPATH_CHECKPOINT_SAVE_H_

#include <string>

#include "checkpoint/format.h"
#include "collisions/slot_table.h"

namespace hoppath {

// For tests only: with HOPPATH_TEST_SAVE_KILL_AT=N in the environment, a save kills its own
// process with SIGKILL once the saves of the process have written N bytes, as a crash mid-save
// would: N a little over two checkpoints' size stops the third save part way.
constexpr char kSaveKillAtVariable[] = "HOPPATH_TEST_SAVE_KILL_AT";

// Saves c and tables[0..n-1] to path. On failure returns false with the reason in *error;
// the temporary file is removed and whatever path held before stays as it was.
bool save_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                     std::string* error);

// The same in two steps. write_checkpoint writes the temporary file; once it returns, the
// tables and c may change. commit_checkpoint, which may run on another thread, flushes it to
// the disk and puts it in place. Either fails as save_checkpoint does.
struct written_checkpoint {
  int fd = -1;
  std::string path;
};
bool write_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                      written_checkpoint* w, std::string* error);
bool commit_checkpoint(written_checkpoint& w, std::string* error);

// Whether a checkpoint could be written to path at all: creates and removes its temporary
// file. On failure returns false with the reason in *error.
bool checkpoint_writable(const std::string& path, std::string* error);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_SAVE_H_
