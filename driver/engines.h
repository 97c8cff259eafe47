// The engines the programs are built from. All print the same bytes for the same arguments.
#ifndef HOPPATH_DRIVER_ENGINES_H_
#define HOPPATH_DRIVER_ENGINES_H_

#include <cstdint>

#include "base/pool.h"
#include "driver/run.h"

namespace hoppath {

struct engine_hooks;

// One derivative at a time, five full hashes and five increments each, on one thread:
// the model the others are held to.
class literal_engine final : public engine {
 public:
  bool allocate(slot_table& table) override;
  bool search(play_state& s, tally& t, int32_t start) override;
  // It takes hoppath's arguments, --memory among them, so that they print the same bytes; one
  // derivative at a time, it has no buffers to fit.
  bool budgeted() const override { return true; }
};

// The fast engine on `threads` threads, the calling one included, each of which walks, hashes,
// counts and reports as work allows (engine/parallel.h); 0 is taken as 1. `hooks` are for
// tests (engine/testing.h). Its buffers beside the tables keep within --memory's budget.
class fast_engine final : public engine {
 public:
  explicit fast_engine(int threads, const engine_hooks* hooks = nullptr);

  bool allocate(slot_table& table) override;
  void start(const play_state& s, const tally& t) override;
  bool search(play_state& s, tally& t, int32_t start) override;
  bool resumes() const override { return true; }
  bool resume(play_state& s, tally& t, int32_t start, const int32_t* last) override;
  bool budgeted() const override { return true; }
  void set_budget(uint64_t bytes) override { memory_ = bytes; }

 private:
  bool walk(play_state& s, tally& t, int32_t start, const int32_t* last);
  void tick(uint64_t done);

  const int threads_;
  const engine_hooks* const hooks_;
  uint64_t memory_ = 0;  // 0: the engine's default
  uint64_t ticked_ = 0;  // the tours tick last saw; the engine calls it one call at a time
  job_pool workers_;     // for the checksums of the saves
};

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_ENGINES_H_
