// The engines the programs are built from. All print the same bytes for the same arguments.
#ifndef HOPPATH_DRIVER_ENGINES_H_
#define HOPPATH_DRIVER_ENGINES_H_

#include "driver/run.h"

namespace hoppath {

// One derivative at a time, five full hashes and five increments each, on one thread:
// the model the others are held to.
extern const engine literal_engine;

struct engine_hooks;

// The budget of the fast engine's buffers beside the tables, in bytes (engine/parallel.h); 0
// for its default.
extern uint64_t fast_memory;

// The fast engine on `threads` threads, the calling one included, each of which walks, hashes,
// counts and reports as work allows (engine/parallel.h); 0 is taken as 1. `hooks` are for
// tests (engine/testing.h).
engine fast_engine(int threads, const engine_hooks* hooks = nullptr);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_ENGINES_H_
