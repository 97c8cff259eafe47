// What the engines that walk with engine/parallel.h share, hoppath's fast engine and
// hoppath-mpi's: the budget of their buffers, the progress clock, the workers that checksum the
// saves, and search and resume as one walk.
#ifndef HOPPATH_DRIVER_WALKING_ENGINE_H_
#define HOPPATH_DRIVER_WALKING_ENGINE_H_

#include <cstdint>

#include "base/pool.h"
#include "driver/run.h"
#include "engine/parallel.h"

namespace hoppath {

struct engine_hooks;

class walking_engine : public engine {
 public:
  // Starts the checksum workers where the run saves, and the progress from the run's tours (a
  // resumed run's from its checkpoint's) where this process shows it.
  void start(const play_state& s, const tally& t) override;
  bool search(play_state& s, tally& t, int32_t start) final { return walk(s, t, start, nullptr); }
  bool resumes() const final { return true; }
  bool resume(play_state& s, tally& t, int32_t start, const int32_t* last) final {
    return walk(s, t, start, last);
  }
  // Its buffers beside the tables keep within --memory's budget.
  bool budgeted() const final { return true; }
  void set_budget(uint64_t bytes) final { memory_ = bytes; }

 protected:
  // `hooks` are for tests (engine/testing.h).
  explicit walking_engine(const engine_hooks* hooks) : hooks_(hooks) {}

  // The threads of a run, the calling one included, read as it starts: the options may have set
  // them.
  virtual int threads() const = 0;
  // Whether this process shows the run's progress.
  virtual bool shows_progress() const { return true; }
  // The tours after `last` (64 squares), or every tour where nullptr: a walk of parallel_walk's.
  virtual bool walk(play_state& s, tally& t, int32_t start, const int32_t* last);

  // What parallel_walk is given for such a walk in one process.
  walk_options options(const int32_t* last);

 private:
  void tick(uint64_t done);

  const engine_hooks* const hooks_;
  uint64_t memory_ = 0;  // 0: the engine's default
  uint64_t ticked_ = 0;  // the tours tick last saw; the engine calls it one call at a time
  job_pool workers_;     // for the checksums of the saves
};

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_WALKING_ENGINE_H_
