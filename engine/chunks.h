// The chunks that hold walked tours until they are hashed: slabs mapped as the run needs
// them, and a list of the free ones.
#ifndef HOPPATH_ENGINE_CHUNKS_H_
#define HOPPATH_ENGINE_CHUNKS_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "engine/unit.h"

namespace hoppath {

class chunk_pool {
 public:
  // Room for `most` chunks to begin with, of which `reserve` are made now, so that a run
  // under an address-space limit has some; more are made while memory can be had.
  chunk_pool(size_t most, int reserve);

  // Up to `want` free chunks into `to`; returns how many. With none free and no more to be
  // had, waits for some to come back if `may_wait()` (asked with the pool's lock held, so
  // that it is asked again after every return), and otherwise returns 0.
  template <typename F>
  size_t take(chunk** to, size_t want, F may_wait) HOPPATH_EXCLUDES(mu_);

  void give(chunk* const* c, size_t n) HOPPATH_EXCLUDES(mu_);

  // No more chunks can be mapped: the run must make do with those it has.
  bool scarce() const { return scarce_.load(std::memory_order_acquire); }

 private:
  bool add_slab() HOPPATH_REQUIRES(mu_);
  size_t take_free(chunk** to, size_t want) HOPPATH_REQUIRES(mu_);

  mutex mu_;
  condition returned_;
  std::vector<chunk*> free_ HOPPATH_GUARDED_BY(mu_);
  std::vector<std::unique_ptr<chunk[]>> slabs_ HOPPATH_GUARDED_BY(mu_);
  size_t made_ HOPPATH_GUARDED_BY(mu_) = 0;
  int waiting_ HOPPATH_GUARDED_BY(mu_) = 0;
  std::atomic<bool> scarce_{false};
};

template <typename F>
size_t chunk_pool::take(chunk** to, size_t want, F may_wait) {
  lock_guard lock(mu_);
  if (free_.size() < want) add_slab();
  while (free_.empty()) {
    if (!may_wait()) return 0;
    ++waiting_;
    returned_.wait(mu_);
    --waiting_;
  }
  return take_free(to, scarce() ? 1 : want);
}

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_CHUNKS_H_
