// The one way threads are started, and how many processors the process may use.
#ifndef HOPPATH_BASE_THREAD_H_
#define HOPPATH_BASE_THREAD_H_

#include <pthread.h>

#include <cstddef>
#include <memory>

namespace hoppath {

// Starts up to n detached threads running fn(i) for i = 0, 1, ... with a stack of `stack`
// bytes; returns how many started. The system may refuse threads (under an address-space
// limit, say), and every caller works with fewer, or none.
int start_threads(int n, size_t stack, void* (*fn)(void*));

// Threads their starter waits for: start runs fn(arg, i) for i = 0, 1, ... on up to n new
// threads with a stack of `stack` bytes and returns how many started (fewer where the system
// refuses some, as above); join waits for every one of them to return.
class thread_group {
 public:
  thread_group() = default;
  thread_group(const thread_group&) = delete;
  thread_group& operator=(const thread_group&) = delete;
  ~thread_group() { join(); }

  int start(int n, size_t stack, void (*fn)(void* arg, int i), void* arg);
  void join();

 private:
  struct started {
    pthread_t thread;
    void (*fn)(void*, int);
    void* arg;
    int i;
  };
  static void* main(void* s);

  std::unique_ptr<started[]> threads_;
  int n_ = 0;
};

// The processors this process may run on: its affinity mask, and no more than a cgroup CPU
// quota allows (cpu.max), rounded up; at least 1.
int available_cpus();

}  // namespace hoppath

#endif  // HOPPATH_BASE_THREAD_H_
