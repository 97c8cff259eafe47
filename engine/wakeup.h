// How a fast run's threads sleep when there is nothing to do, and are woken when there is.
//
// An event count: a thread reads epoch() before it looks for work, and sleep(epoch) returns
// at once if anything was signalled since. A part that makes work signals after it has made
// it, so no thread sleeps through work it did not see.
#ifndef HOPPATH_ENGINE_WAKEUP_H_
#define HOPPATH_ENGINE_WAKEUP_H_

#include <atomic>
#include <cstdint>

#include "base/mutex.h"

namespace hoppath {

class wakeup {
 public:
  uint64_t epoch() const { return epoch_.load(std::memory_order_seq_cst); }

  void signal() HOPPATH_EXCLUDES(mu_) {
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) == 0) return;
    lock_guard lock(mu_);
    cv_.notify_all();
  }

  void sleep(uint64_t seen) HOPPATH_EXCLUDES(mu_) {
    lock_guard lock(mu_);
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    while (epoch_.load(std::memory_order_seq_cst) == seen) cv_.wait(lock);
    sleeping_.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  std::atomic<uint64_t> epoch_{0};
  std::atomic<int> sleeping_{0};
  mutex mu_;
  condition cv_;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_WAKEUP_H_
