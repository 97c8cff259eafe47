#include "engine/checkpoints.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/out.h"
#include "checkpoint/temp.h"
#include "collisions/slot_table.h"

namespace hoppath {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

checkpoints::checkpoints(const std::string& path, const checkpoint_key& key, uint64_t every,
                         const table_set& tables)
    : file_(path), key_(key), spacing_(every), tables_(tables) {
  out_record(&output_);
}

checkpoints::~checkpoints() {
  finish();
  out_record(nullptr);
}

void checkpoints::say_failed(const std::string& error) const {
  std::fprintf(stderr, "hoppath: cannot save checkpoint %s: %s; the run goes on\n", file_.c_str(),
               error.c_str());
  std::fflush(stderr);
}

void checkpoints::commit_main(void* self, int) {
  static_cast<checkpoints*>(self)->commit();
}

void checkpoints::commit() {
  std::string error;
  const commit_result r = commit_checkpoint(in_progress_, &error);
  if (r != commit_result::failed && kept_ != nullptr) kept_(in_progress_tours_);
  switch (r) {
    case commit_result::done:
      break;
    case commit_result::failed:
      say_failed(error);
      break;
    case commit_result::in_place_unflushed:
      std::fprintf(stderr,
                   "hoppath: checkpoint %s is in place, but %s; a power loss may bring the "
                   "previous one back; the run goes on\n",
                   file_.c_str(), error.c_str());
      std::fflush(stderr);
      break;
  }
  const char* kill_after = std::getenv(kKillAfterSaveVariable);
  if (kill_after != nullptr && ++commits_ == std::atoi(kill_after)) raise(SIGKILL);
}

bool checkpoints::due(uint64_t tours, uint64_t target) {
  if (tours == target) return false;
  return !saved_once_ || now() - last_save_ >= static_cast<double>(spacing_);
}

void checkpoints::after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                               uint64_t target) {
  if (!due(tours, target)) return;
  const checkpoint c = checkpoint_at(key_, tours, derivatives, squares, output_);
  finish();
  std::string error;
  in_progress_tours_ = tours;
  if (!write_checkpoint(file_, c, tables_.table, tables_.in_use, &in_progress_, &error)) {
    say_failed(error);
  } else if (committer_.start(1, size_t{64} << 10, commit_main, this) == 0) {
    commit();
  }
  saved_once_ = true;
  last_save_ = now();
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
    std::fprintf(stderr, "hoppath: cannot remove checkpoint %s: %s\n", file_.c_str(),
                 std::strerror(errno));
    std::fflush(stderr);
  }
}

}  // namespace hoppath
