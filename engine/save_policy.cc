#include "engine/save_policy.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace hoppath {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

bool save_clock::due(uint64_t tours, uint64_t target) const {
  if (tours == target) return false;
  return !saved_once_ || now() - last_ >= static_cast<double>(every_);
}

void save_clock::saved() {
  saved_once_ = true;
  last_ = now();
}

void kill_after_save::committed() {
  const char* after = std::getenv(kKillAfterSaveVariable);
  if (after != nullptr && ++commits_ == std::atoi(after)) raise(SIGKILL);
}

std::string save_failed_line(const std::string& file, const std::string& error) {
  return "cannot save checkpoint " + file + ": " + error + "; the run goes on";
}

std::string commit_line(commit_result r, const std::string& file, const std::string& error) {
  switch (r) {
    case commit_result::done:
      break;
    case commit_result::failed:
      return save_failed_line(file, error);
    case commit_result::in_place_unflushed:
      return "checkpoint " + file + " is in place, but " + error +
             "; a power loss may bring the previous one back; the run goes on";
  }
  return "";
}

std::string remove_failed_line(const std::string& file, const std::string& error) {
  return "cannot remove checkpoint " + file + ": " + error;
}

}  // namespace hoppath
