/*
 * Feeds a locked queue of jobs at either end, mirroring its length in waiting_.
 */
#include "engine/jobs.h"

namespace hoppath {

void job_queue::push(const hash_job* j, size_t n) {
  if (n == 0) return;
  // Raised before the jobs can be seen, so it never lags behind them.
  outstanding_.fetch_add(n, std::memory_order_acq_rel);
  lock_guard lock(mu_);
  queue_.insert(queue_.end(), j, j + n);
  waiting_.store(queue_.size(), std::memory_order_release);
}

// Leaves outstanding_ alone: push has already counted these jobs.
void job_queue::put_back(const hash_job* j, size_t n) {
  if (n == 0) return;
  lock_guard lock(mu_);
  queue_.insert(queue_.begin(), j, j + n);
  waiting_.store(queue_.size(), std::memory_order_release);
}

}  // namespace hoppath
