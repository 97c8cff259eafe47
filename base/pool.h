// A fixed set of worker threads that run one job at a time, each taking its share.
#ifndef HOPPATH_BASE_POOL_H_
#define HOPPATH_BASE_POOL_H_

#include <cstddef>
#include <cstdint>

#include "base/mutex.h"
#include "base/thread.h"

namespace hoppath {

// A job is called once on every worker w = 0..n-1 with n the number of workers.
using job = void (*)(int w, int n, const void* arg);

// Its owner (an engine, for its saves' checksums) hands it to what shares work among workers;
// whoever is handed none, or one with no workers, does the work on the calling thread.
//
// The job, its argument, the jobs posted and the workers still on one are guarded by mu_; a
// worker reads them under it and runs the job without it.
class job_pool {
 public:
  job_pool() = default;
  job_pool(const job_pool&) = delete;
  job_pool& operator=(const job_pool&) = delete;
  // Waits for the job posted last, then ends the workers.
  ~job_pool();

  // Starts up to `threads` workers, once, and returns how many started: the system may refuse
  // threads (under an address-space limit, say), and every user of the pool works with none.
  int start(int threads) HOPPATH_EXCLUDES(mu_);

  // Workers running; 0 before start or when no thread could be made.
  int size() const { return size_; }

  // Hands the job to the workers and returns at once. Waits first for the job before it.
  void post(job j, const void* arg) HOPPATH_EXCLUDES(mu_);

  // Waits until the workers have finished the job last posted.
  void wait() HOPPATH_EXCLUDES(mu_);

 private:
  static void worker_main(void* self, int w);

  mutex mu_;
  condition posted_;
  condition finished_;
  job current_ HOPPATH_GUARDED_BY(mu_) = nullptr;
  const void* current_arg_ HOPPATH_GUARDED_BY(mu_) = nullptr;
  uint64_t generation_ HOPPATH_GUARDED_BY(mu_) = 0;  // jobs posted so far
  int busy_ HOPPATH_GUARDED_BY(mu_) = 0;             // workers still on the current job
  bool ending_ HOPPATH_GUARDED_BY(mu_) = false;
  int size_ = 0;  // set by start before any job is posted
  thread_group workers_;
};

}  // namespace hoppath

#endif  // HOPPATH_BASE_POOL_H_
