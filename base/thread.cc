/*
 * Starts pthreads, detached or joinable, and counts the processors open to them. Both starters
 * stop at the first refusal and return the number started. A thread_group's records carry each
 * thread's arguments in and keep its handle for join.
 */
#include "base/thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/cpu_quota.h"

namespace hoppath {

int start_threads(int n, size_t stack, void* (*fn)(void*)) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  int started = 0;
  if (pthread_attr_setstacksize(&attr, stack) == 0) {
    for (; started < n; ++started) {
      pthread_t t;
      if (pthread_create(&t, &attr, fn, reinterpret_cast<void*>(intptr_t{started})) != 0) break;
      pthread_detach(t);
    }
  }
  pthread_attr_destroy(&attr);
  return started;
}

void* thread_group::main(void* s) {
  const started* me = static_cast<const started*>(s);
  me->fn(me->arg, me->i);
  return nullptr;
}

int thread_group::start(int n, size_t stack, void (*fn)(void*, int), void* arg) {
  // Earlier threads may still read their records, so they must end before the array is replaced.
  join();
  if (n <= 0) return 0;
  threads_.reset(new started[n]);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  if (pthread_attr_setstacksize(&attr, stack) == 0) {
    for (; n_ < n; ++n_) {
      started& s = threads_[n_];
      s.fn = fn;
      s.arg = arg;
      s.i = n_;
      if (pthread_create(&s.thread, &attr, main, &s) != 0) break;
    }
  }
  pthread_attr_destroy(&attr);
  return n_;
}

void thread_group::join() {
  for (int i = 0; i < n_; ++i) pthread_join(threads_[i].thread, nullptr);
  // A repeated join, such as the destructor's, then finds nothing to wait for.
  n_ = 0;
}

int available_cpus() {
  cpu_set_t set;
  int n = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = std::max(1, CPU_COUNT(&set));
  const int quota = cgroup_cpu_limit("/sys/fs/cgroup", "/proc/self/cgroup");
  // 16 processors under a quota of 2 give 2; quota 0 sets no limit.
  return quota > 0 ? std::min(n, quota) : n;
}

}  // namespace hoppath
