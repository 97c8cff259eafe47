/*
 * Starts detached pthreads, and counts usable processors from the affinity mask and the cgroup
 * quota.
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
      // The index travels inside the pointer itself, so no argument storage has to outlive this
      // loop.
      if (pthread_create(&t, &attr, fn, reinterpret_cast<void*>(intptr_t{started})) != 0) break;
      pthread_detach(t);
    }
  }
  pthread_attr_destroy(&attr);
  return started;
}

int available_cpus() {
  cpu_set_t set;
  int n = 1;
  // When the mask cannot be read the count stays 1, and a larger quota does not raise it.
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = std::max(1, CPU_COUNT(&set));
  const int quota = cgroup_cpu_limit("/sys/fs/cgroup", "/proc/self/cgroup");
  return quota > 0 ? std::min(n, quota) : n;
}

}  // namespace hoppath
