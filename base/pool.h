// A fixed set of worker threads that run one job at a time, each taking its share.
#ifndef HOPPATH_BASE_POOL_H_
#define HOPPATH_BASE_POOL_H_

#include <cstddef>

namespace hoppath {

// A job is called once on every worker w = 0..n-1 with n the number of workers.
using job = void (*)(int w, int n, const void* arg);

// Starts up to `threads` workers and returns how many started: the system may refuse threads
// (under an address-space limit, say), and every user of the pool works with none.
int pool_start(int threads);

// Workers running; 0 when the pool was never started or no thread could be made.
int pool_size();

// Hands the job to the workers and returns at once. Waits first for the job before it.
void pool_post(job j, const void* arg);

// Waits until the workers have finished the job last posted.
void pool_wait();

}  // namespace hoppath

#endif  // HOPPATH_BASE_POOL_H_
