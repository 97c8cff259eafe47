// The chunks that hold walked tours until they are hashed: slabs mapped as the run needs
// them, up to the chunks its memory budget holds, and a list of the free ones.
#ifndef HOPPATH_ENGINE_CHUNKS_H_
#define HOPPATH_ENGINE_CHUNKS_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "engine/unit.h"

namespace hoppath {

// Chunks a thread takes from the pool at once.
constexpr size_t kTakenChunks = 64;

class chunk_pool {
 public:
  // At most `most` chunks, of which `reserve` are made now, so that a run under an
  // address-space limit has some; more are made as the run needs them, while memory can be
  // had. The last `kept` free chunks go only to the oldest unit still walked. With
  // `oldest_past_most`, the oldest unit still walked takes chunks past `most` where there are
  // no others, as long as memory can be had: where its tours cannot be hashed as it is walked
  // (across processes), it could otherwise wait for chunks that only its own end gives back.
  chunk_pool(size_t most, size_t reserve, size_t kept, bool oldest_past_most = false);

  // Up to `want` free chunks into `to`; returns how many, 0 when none can be had now. It never
  // waits: the chunks come back as hash jobs are done, which the caller may have to do.
  size_t take(chunk** to, size_t want, bool oldest) HOPPATH_EXCLUDES(mu_);

  void give(chunk* const* c, size_t n) HOPPATH_EXCLUDES(mu_);

  // No more chunks can be made: the run must make do with those it has.
  bool scarce() const { return scarce_.load(std::memory_order_acquire); }
  // Scarce, and few are free (until many are again): threads keep none of their own, no new
  // unit is dealt, and only the oldest unit gets chunks.
  bool short_of() const { return short_.load(std::memory_order_acquire); }

  // Chunks made so far.
  size_t made() HOPPATH_EXCLUDES(mu_);

 private:
  bool add_slab(bool oldest) HOPPATH_REQUIRES(mu_);
  void update() HOPPATH_REQUIRES(mu_);

  const size_t most_, kept_, low_, high_;
  const bool oldest_past_most_;
  bool failed_ HOPPATH_GUARDED_BY(mu_) = false;  // memory could not be had
  mutex mu_;
  std::vector<chunk*> free_ HOPPATH_GUARDED_BY(mu_);
  std::vector<std::unique_ptr<chunk[]>> slabs_ HOPPATH_GUARDED_BY(mu_);
  size_t made_ HOPPATH_GUARDED_BY(mu_) = 0;
  std::atomic<bool> scarce_{false};
  std::atomic<bool> short_{false};
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_CHUNKS_H_
