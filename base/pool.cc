#include "base/pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/thread.h"

namespace hoppath {
namespace {

// A job runs on every worker at once, each on the share its index gives it.
constexpr int kMaxWorkers = 64;

// The process's one pool. The workers never end: they park on it until the process ends, so
// it lives in storage that is never destroyed. The job, its argument, `generation` and `busy`
// are guarded by `mu`.
struct control {
  std::mutex mu;
  std::condition_variable posted;
  std::condition_variable finished;
  job current = nullptr;
  const void* current_arg = nullptr;
  uint64_t generation = 0;  // jobs posted so far
  int busy = 0;             // workers still on the current job
  int workers = 0;
};
control& ctl = *new control;

void* worker_main(void* arg) {
  const int w = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(ctl.mu);
  while (true) {
    ctl.posted.wait(lock, [&seen] { return ctl.generation != seen; });
    seen = ctl.generation;
    const job j = ctl.current;
    const void* a = ctl.current_arg;
    const int n = ctl.workers;
    lock.unlock();
    j(w, n, a);
    lock.lock();
    if (--ctl.busy == 0) ctl.finished.notify_one();
  }
  return nullptr;
}

}  // namespace

int pool_start(int threads) {
  threads = std::min(threads, kMaxWorkers);
  std::lock_guard<std::mutex> lock(ctl.mu);
  // The jobs need almost no stack; a small one leaves the address space to the tables.
  const int started = start_threads(threads, size_t{64} << 10, worker_main);
  ctl.workers = started;
  return started;
}

int pool_size() {
  return ctl.workers;
}

void pool_wait() {
  std::unique_lock<std::mutex> lock(ctl.mu);
  ctl.finished.wait(lock, [] { return ctl.busy == 0; });
}

void pool_post(job j, const void* arg) {
  std::unique_lock<std::mutex> lock(ctl.mu);
  ctl.finished.wait(lock, [] { return ctl.busy == 0; });
  ctl.current = j;
  ctl.current_arg = arg;
  ctl.busy = ctl.workers;
  ++ctl.generation;
  ctl.posted.notify_all();
}

}  // namespace hoppath
