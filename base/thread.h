// The one way threads are started, and how many processors the process may use.
#ifndef HOPPATH_BASE_THREAD_H_
#define HOPPATH_BASE_THREAD_H_

#include <cstddef>

namespace hoppath {

// Starts up to n detached threads running fn(i) for i = 0, 1, ... with a stack of `stack`
// bytes; returns how many started. The system may refuse threads (under an address-space
// limit, say), and every caller works with fewer, or none.
int start_threads(int n, size_t stack, void* (*fn)(void*));

// The processors this process may run on: its affinity mask, and no more than a cgroup CPU
// quota allows (cpu.max), rounded up; at least 1.
int available_cpus();

}  // namespace hoppath

#endif  // HOPPATH_BASE_THREAD_H_
