#include "base/pool.h"

#include <algorithm>

namespace hoppath {
namespace {

// A job runs on every worker at once, each on the share its index gives it.
constexpr int kMaxWorkers = 64;

}  // namespace

job_pool::~job_pool() {
  {
    lock_guard lock(mu_);
    while (busy_ != 0) finished_.wait(lock);
    ending_ = true;
    ++generation_;
  }
  posted_.notify_all();
  workers_.join();
}

void job_pool::worker_main(void* self, int w) {
  job_pool& p = *static_cast<job_pool*>(self);
  uint64_t seen = 0;
  lock_guard lock(p.mu_);
  while (true) {
    while (p.generation_ == seen) p.posted_.wait(lock);
    seen = p.generation_;
    if (p.ending_) return;
    const job j = p.current_;
    const void* a = p.current_arg_;
    const int n = p.size_;
    lock.unlock();
    j(w, n, a);
    lock.lock();
    if (--p.busy_ == 0) p.finished_.notify_one();
  }
}

int job_pool::start(int threads) {
  if (size_ != 0) return size_;
  threads = std::min(threads, kMaxWorkers);
  lock_guard lock(mu_);
  // The jobs need almost no stack; a small one leaves the address space to the tables.
  size_ = workers_.start(threads, size_t{64} << 10, worker_main, this);
  return size_;
}

void job_pool::wait() {
  lock_guard lock(mu_);
  while (busy_ != 0) finished_.wait(lock);
}

void job_pool::post(job j, const void* arg) {
  {
    lock_guard lock(mu_);
    while (busy_ != 0) finished_.wait(lock);
    current_ = j;
    current_arg_ = arg;
    busy_ = size_;
    ++generation_;
  }
  posted_.notify_all();
}

}  // namespace hoppath
