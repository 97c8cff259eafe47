// Writing a checkpoint so that a crash at any instant leaves the previous one or the new one.
//
// The file is written as FILE.tmp.XXXXXX in FILE's folder (FILE where its symbolic links lead;
// a name of its own at each save, so that no two processes ever write one file), flushed to the
// disk, renamed over FILE, and the folder flushed, so that the rename itself survives a crash. The
// tables are streamed from their own memory into the file: a save needs no second copy of them. The
// pool's workers, where it has any, checksum slices of it while it is written.
#ifndef HOPPATH_CHECKPOINT_SAVE_H_
#define HOPPATH_CHECKPOINT_SAVE_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "checkpoint/format.h"
#include "collisions/slot_table.h"

namespace hoppath {

// For tests only: with HOPPATH_TEST_SAVE_KILL_AT=N in the environment, a save kills its own
// process with SIGKILL once N bytes are written, as a crash mid-save would: the bytes of the
// saves that share a saved_bytes (below), as a run's saves do, so that N a little over two
// checkpoints' size stops the third save part way; a save given none counts its own alone.
// HOPPATH_TEST_SAVE_KILL_SIGNAL=S sends signal S (a number) instead, as a Ctrl-C mid-save would.
constexpr char kSaveKillAtVariable[] = "HOPPATH_TEST_SAVE_KILL_AT";
// HOPPATH_TEST_KILL_AFTER_SAVE=N kills the process with SIGKILL once its Nth save is committed,
// as a crash just after it would, however fast the run goes on.
constexpr char kKillAfterSaveVariable[] = "HOPPATH_TEST_KILL_AFTER_SAVE";
constexpr char kSaveKillSignalVariable[] = "HOPPATH_TEST_SAVE_KILL_SIGNAL";

// Saves c and tables[0..n-1] to path. On failure returns false with the reason in *error;
// the temporary file is removed and whatever path held before stays as it was. (A folder
// that cannot be flushed after the rename counts as a failure here; see commit_checkpoint.)
bool save_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                     std::string* error);

// The same in two steps. write_checkpoint writes the temporary file; once it returns, the
// tables and c may change. commit_checkpoint, which may run on another thread, flushes it to
// the disk and puts it in place. Either fails as save_checkpoint does.
// commit_checkpoint says which of three things happened, with the reason in *error for the
// last two: the checkpoint is in place for good; it is not (the previous one stays, the
// temporary file is removed); or it is in place but its folder could not be flushed, so that a
// power loss may bring the previous one back.
class job_pool;

// For tests: the bytes written by the saves given it, which kSaveKillAtVariable counts.
struct saved_bytes {
  std::atomic<uint64_t> written{0};
};

struct written_checkpoint {
  // Given by the caller: the workers that checksum the file beside the thread that writes it;
  // without them that thread checksums it too.
  job_pool* workers = nullptr;
  // Given by the caller, for tests: the count this save adds its bytes to, or none.
  saved_bytes* counted = nullptr;
  int fd = -1;
  std::string path;
  std::string temp;
  uint64_t size = 0;      // the file's bytes
  uint32_t checksum = 0;  // the crc32 it ends with, of every byte before it
};
enum class commit_result { done, failed, in_place_unflushed };
bool write_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                      written_checkpoint* w, std::string* error);
commit_result commit_checkpoint(written_checkpoint& w, std::string* error);

// The same for any file of the checkpoint's formats, planned whole: what write_checkpoint does
// once it has planned the checkpoint.
class file_plan;
bool write_planned(const std::string& path, file_plan& plan, written_checkpoint* w,
                   std::string* error);

// Whether a checkpoint could be written to path at all: creates and removes a temporary file.
// On failure returns false with the reason in *error.
bool checkpoint_writable(const std::string& path, std::string* error);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_SAVE_H_
