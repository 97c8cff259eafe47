// A mutex the compiler can reason about: Clang's thread-safety analysis checks that every
// member marked GUARDED_BY(mu) is touched only with mu held, and that functions marked
// REQUIRES(mu) are called with it. Other compilers see plain std::mutex.
#ifndef HOPPATH_BASE_MUTEX_H_
#define HOPPATH_BASE_MUTEX_H_

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define HOPPATH_TSA(x) __attribute__((x))
#else
#define HOPPATH_TSA(x)
#endif

#define CAPABILITY(x) HOPPATH_TSA(capability(x))
#define SCOPED_CAPABILITY HOPPATH_TSA(scoped_lockable)
#define GUARDED_BY(x) HOPPATH_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) HOPPATH_TSA(pt_guarded_by(x))
#define REQUIRES(...) HOPPATH_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) HOPPATH_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) HOPPATH_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) HOPPATH_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) HOPPATH_TSA(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS HOPPATH_TSA(no_thread_safety_analysis)

namespace hoppath {

class CAPABILITY("mutex") mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }

 private:
  std::mutex m_;
};

// Holds a mutex for its scope; a condition variable may release and retake it while waiting.
class SCOPED_CAPABILITY lock_guard {
 public:
  explicit lock_guard(mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~lock_guard() RELEASE() { m_.unlock(); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

  // For condition_variable_any, which unlocks and relocks around a wait: the analysis sees
  // the mutex held throughout, which is what the code around the wait may assume.
  void lock() NO_THREAD_SAFETY_ANALYSIS { m_.lock(); }
  void unlock() NO_THREAD_SAFETY_ANALYSIS { m_.unlock(); }

 private:
  mutex& m_;
};

using condition = std::condition_variable_any;

}  // namespace hoppath

#endif  // HOPPATH_BASE_MUTEX_H_
