// A mutex the compiler can reason about: Clang's thread-safety analysis checks that every
// member marked HOPPATH_GUARDED_BY(mu) is touched only with mu held, and that functions marked
// HOPPATH_REQUIRES(mu) are called with it. Other compilers see plain std::mutex.
//
// This is the one file where the analysis is switched off, inside the primitives themselves.
#ifndef HOPPATH_BASE_MUTEX_H_
#define HOPPATH_BASE_MUTEX_H_

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define HOPPATH_TSA(x) __attribute__((x))
#else
#define HOPPATH_TSA(x)
#endif

#define HOPPATH_CAPABILITY(x) HOPPATH_TSA(capability(x))
#define HOPPATH_SCOPED_CAPABILITY HOPPATH_TSA(scoped_lockable)
#define HOPPATH_GUARDED_BY(x) HOPPATH_TSA(guarded_by(x))
#define HOPPATH_PT_GUARDED_BY(x) HOPPATH_TSA(pt_guarded_by(x))
#define HOPPATH_REQUIRES(...) HOPPATH_TSA(requires_capability(__VA_ARGS__))
#define HOPPATH_EXCLUDES(...) HOPPATH_TSA(locks_excluded(__VA_ARGS__))
#define HOPPATH_ACQUIRE(...) HOPPATH_TSA(acquire_capability(__VA_ARGS__))
#define HOPPATH_RELEASE(...) HOPPATH_TSA(release_capability(__VA_ARGS__))
#define HOPPATH_TRY_ACQUIRE(...) HOPPATH_TSA(try_acquire_capability(__VA_ARGS__))
#define HOPPATH_ASSERT_CAPABILITY(x) HOPPATH_TSA(assert_capability(x))
#define HOPPATH_NO_THREAD_SAFETY_ANALYSIS HOPPATH_TSA(no_thread_safety_analysis)

namespace hoppath {

class HOPPATH_CAPABILITY("mutex") mutex {
 public:
  void lock() HOPPATH_ACQUIRE() { m_.lock(); }
  void unlock() HOPPATH_RELEASE() { m_.unlock(); }
  bool try_lock() HOPPATH_TRY_ACQUIRE(true) { return m_.try_lock(); }

 private:
  std::mutex m_;
};

// Holds a mutex for its scope; a condition variable may release and retake it while waiting.
class HOPPATH_SCOPED_CAPABILITY lock_guard {
 public:
  explicit lock_guard(mutex& m) HOPPATH_ACQUIRE(m) : m_(m) { m_.lock(); }
  ~lock_guard() HOPPATH_RELEASE() { m_.unlock(); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

  // For condition_variable_any, which unlocks and relocks around a wait: the analysis sees
  // the mutex held throughout, which is what the code around the wait may assume.
  void lock() HOPPATH_NO_THREAD_SAFETY_ANALYSIS { m_.lock(); }
  void unlock() HOPPATH_NO_THREAD_SAFETY_ANALYSIS { m_.unlock(); }

 private:
  mutex& m_;
};

using condition = std::condition_variable_any;

// A capability that no lock stands for: a role that, by the program's design, one thread at a
// time plays (the owner of a set of rooms, say), handed from thread to thread by the locks of
// whatever hands it over. Members marked HOPPATH_GUARDED_BY(a role) may be touched only where
// the code has said, with play(), that it plays the role, so the places that do are the ones
// a reader has to check.
class HOPPATH_CAPABILITY("role") role {
 public:
  void play() const HOPPATH_ASSERT_CAPABILITY(this) {}
};

}  // namespace hoppath

#endif  // HOPPATH_BASE_MUTEX_H_
