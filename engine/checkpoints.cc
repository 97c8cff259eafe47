/*
 * Saves a run in two stages: after_report writes the file on the calling thread, then commit puts
 * it in place, normally on the committer thread. Both stages share in_progress_, so each save,
 * like end and the destructor, first joins the previous commit.
 */
#include "engine/checkpoints.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/out.h"
#include "checkpoint/temp.h"
#include "collisions/slot_table.h"

namespace hoppath {

checkpoints::checkpoints(const std::string& path, const checkpoint_key& key, uint64_t every,
                         const table_set& tables, out_writer& out)
    : file_(path), key_(key), clock_(every), tables_(tables), out_(out) {
  in_progress_.counted = &kill_.written;
  out_.record(&output_);
}

checkpoints::~checkpoints() {
  finish();
  out_.record(nullptr);
}

void checkpoints::say(const std::string& line) const {
  std::fprintf(stderr, "hoppath: %s\n", line.c_str());
  std::fflush(stderr);
}

void checkpoints::commit_main(void* self, int) {
  static_cast<checkpoints*>(self)->commit();
}

void checkpoints::commit() {
  std::string error;
  const commit_result r = commit_checkpoint(in_progress_, &error);
  // Anything but failed counts as kept, so a result that is neither done nor failed both calls
  // kept_ and prints a line.
  if (r != commit_result::failed && kept_ != nullptr) kept_(in_progress_tours_);
  if (r != commit_result::done) say(commit_line(r, file_, error));
  kill_.committed();
}

bool checkpoints::due(uint64_t tours, uint64_t target) {
  return clock_.due(tours, target);
}

void checkpoints::after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                               uint64_t target) {
  if (!due(tours, target)) return;
  const checkpoint c = checkpoint_at(key_, tours, derivatives, squares, output_);
  // The commit thread may still be reading in_progress_ and in_progress_tours_, which are
  // overwritten below.
  finish();
  std::string error;
  in_progress_tours_ = tours;
  if (!write_checkpoint(file_, c, tables_.table, tables_.in_use, &in_progress_, &error)) {
    // No thread could be started, so the commit runs here and the run waits for it.
    say(save_failed_line(file_, error));
  } else if (committer_.start(1, size_t{64} << 10, commit_main, this) == 0) {
    commit();
  }
  // Reached after a failed write too, so the next attempt also waits for the clock.
  clock_.saved();
}

void checkpoints::finish() {
  committer_.join();
}

void checkpoints::end() {
  finish();
  if (ended_) return;
  ended_ = true;
  // Where its symbolic links lead, as the saves wrote it.
  if (unlink(followed(file_).c_str()) != 0 && errno != ENOENT) {
    say(remove_failed_line(file_, std::strerror(errno)));
  }
}

}  // namespace hoppath
