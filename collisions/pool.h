// A fixed set of worker threads that run one job at a time, each taking its share.
#ifndef HOPPATH_COLLISIONS_POOL_H_
#define HOPPATH_COLLISIONS_POOL_H_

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

// Starts up to n detached threads running fn(i) for i = 0, 1, ... with a stack of `stack`
// bytes; returns how many started.
int start_threads(int n, size_t stack, void* (*fn)(void*));

// The processors this process may run on.
int available_cpus();

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_POOL_H_
