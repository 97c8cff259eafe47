// The hash jobs of placed units, in the order placed, waiting for a thread to take them.
#ifndef HOPPATH_ENGINE_JOBS_H_
#define HOPPATH_ENGINE_JOBS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/mutex.h"
#include "engine/unit.h"

namespace hoppath {

class job_queue {
 public:
  // Jobs at the back, in order.
  void push(const hash_job* j, size_t n) HOPPATH_EXCLUDES(mu_);
  // Jobs taken but not done, back at the front in the order given.
  void put_back(const hash_job* j, size_t n) HOPPATH_EXCLUDES(mu_);

  // Jobs from the front into `to`, up to `tours` tours in all, while allowed(front) holds.
  template <typename F>
  void take(std::vector<hash_job>& to, uint32_t tours, F allowed) HOPPATH_EXCLUDES(mu_);

  // n jobs are done.
  void done(size_t n) { outstanding_.fetch_sub(n, std::memory_order_acq_rel); }

  // Jobs pushed and not yet done.
  uint64_t outstanding() const { return outstanding_.load(std::memory_order_acquire); }
  bool empty() const { return waiting_.load(std::memory_order_acquire) == 0; }

 private:
  mutex mu_;
  std::deque<hash_job> queue_ HOPPATH_GUARDED_BY(mu_);
  std::atomic<size_t> waiting_{0};  // queue_.size(), for a look without the lock
  std::atomic<uint64_t> outstanding_{0};
};

template <typename F>
void job_queue::take(std::vector<hash_job>& to, uint32_t tours, F allowed) {
  to.clear();
  if (empty()) return;
  lock_guard lock(mu_);
  uint32_t taken = 0;
  while (taken < tours && !queue_.empty() && allowed(queue_.front())) {
    to.push_back(queue_.front());
    taken += to.back().to - to.back().from;
    queue_.pop_front();
  }
  waiting_.store(queue_.size(), std::memory_order_release);
}

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_JOBS_H_
