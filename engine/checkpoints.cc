// Who owns what: the engine's thread saves and owns everything here but the commit of the
// last save, which one thread of its own runs; `committing` (guarded by `mu`) says it runs,
// and `in_progress` is that thread's until it clears it.
#include "engine/checkpoints.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/out.h"
#include "base/thread.h"
#include "checkpoint/format.h"
#include "checkpoint/save.h"
#include "collisions/slot_table.h"
#include "engine/tally.h"
#include "search/play.h"

namespace hoppath {
namespace {

bool on = false;
std::string file;
checkpoint_key key;
uint64_t spacing = 0;
bool saved_once = false;
double last_save = 0;
std::string output;  // standard output so far

// The commit of the last save, which flushes it to the disk and renames it into place while
// the run goes on; the next save, and the end of the run, wait for it.
std::mutex mu;
std::condition_variable committed;
bool committing = false;         // guarded by mu
written_checkpoint in_progress;  // the committing thread's until it clears `committing`

void say_failed(const std::string& error) {
  std::fprintf(stderr, "hoppath: cannot save checkpoint %s: %s; the run goes on\n", file.c_str(),
               error.c_str());
  std::fflush(stderr);
}

void* commit_main(void*) {
  std::string error;
  switch (commit_checkpoint(in_progress, &error)) {
    case commit_result::done:
      break;
    case commit_result::failed:
      say_failed(error);
      break;
    case commit_result::in_place_unflushed:
      std::fprintf(stderr,
                   "hoppath: checkpoint %s is in place, but %s; a power loss may bring the "
                   "previous one back; the run goes on\n",
                   file.c_str(), error.c_str());
      std::fflush(stderr);
      break;
  }
  static int commits = 0;
  const char* kill_after = std::getenv(kKillAfterSaveVariable);
  if (kill_after != nullptr && ++commits == std::atoi(kill_after)) raise(SIGKILL);
  std::lock_guard<std::mutex> lock(mu);
  committing = false;
  committed.notify_all();
  return nullptr;
}

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

void checkpoints_start(const std::string& path, const checkpoint_key& k, uint64_t every) {
  on = true;
  file = path;
  key = k;
  spacing = every;
  saved_once = false;
  out_record(&output);
}

bool checkpoints_on() {
  return on;
}

void checkpoint_after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                             uint64_t target) {
  if (!on) return;
  // The run ends here: nothing would be left to resume.
  if (tours == target) return;
  if (saved_once && now() - last_save < static_cast<double>(spacing)) return;
  checkpoint c;
  static_cast<checkpoint_key&>(c) = key;
  c.tours = tours;
  c.derivatives = derivatives;
  std::memcpy(c.last_tour, squares, sizeof c.last_tour);
  c.output = output;
  checkpoints_finish();
  std::string error;
  if (!write_checkpoint(file, c, tables, tables_in_use, &in_progress, &error)) {
    say_failed(error);
  } else {
    {
      std::lock_guard<std::mutex> lock(mu);
      committing = true;
    }
    if (start_threads(1, size_t{64} << 10, commit_main) == 0) commit_main(nullptr);
  }
  saved_once = true;
  last_save = now();
}

void checkpoints_finish() {
  std::unique_lock<std::mutex> lock(mu);
  committed.wait(lock, [] { return !committing; });
}

void checkpoints_end() {
  checkpoints_finish();
  if (!on) return;
  on = false;
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "hoppath: cannot remove checkpoint %s: %s\n", file.c_str(),
                 std::strerror(errno));
    std::fflush(stderr);
  }
}

}  // namespace hoppath
