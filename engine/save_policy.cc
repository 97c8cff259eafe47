/*
 * Decides from monotonic time when a checkpoint is due and words the messages for saves that go
 * wrong; due() changes nothing, so it keeps answering yes until saved() restarts the wait.
 */
#include "engine/save_policy.h"

#include <csignal>
#include <cstdlib>

#include "base/clock.h"

namespace hoppath {

bool save_clock::due(uint64_t tours, uint64_t target) const {
  if (tours == target) return false;
  // With every_ 600 and last_ 100, this turns true at 700; with every_ 0, each moment but the last
  // saves.
  return !saved_once_ || monotonic_seconds() - last_ >= static_cast<double>(every_);
}

void save_clock::saved() {
  saved_once_ = true;
  last_ = monotonic_seconds();
}

void kill_after_save::committed() {
  const char* after = std::getenv(kKillAfterSaveVariable);
  // Text that is no number reads as 0, which never matches, since the count is already 1 at the
  // first comparison.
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
  // Only done gets here: an empty line means there is nothing to report.
  return "";
}

std::string remove_failed_line(const std::string& file, const std::string& error) {
  return "cannot remove checkpoint " + file + ": " + error;
}

}  // namespace hoppath
