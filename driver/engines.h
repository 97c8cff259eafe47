// The engines the programs are built from. All print the same bytes for the same arguments.
#ifndef HOPPATH_DRIVER_ENGINES_H_
#define HOPPATH_DRIVER_ENGINES_H_

#include <cstdint>

#include "driver/run.h"
#include "driver/walking_engine.h"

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
// tests (engine/testing.h).
class fast_engine final : public walking_engine {
 public:
  explicit fast_engine(int threads, const engine_hooks* hooks = nullptr);

  bool allocate(slot_table& table) override;

 private:
  int threads() const override { return threads_; }

  const int threads_;
};

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_ENGINES_H_
