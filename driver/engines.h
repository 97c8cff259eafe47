// The engines the programs are built from. All print the same bytes for the same arguments.
#ifndef HOPPATH_DRIVER_ENGINES_H_
#define HOPPATH_DRIVER_ENGINES_H_

#include "driver/run.h"

namespace hoppath {

// One derivative at a time, five full hashes and five increments each, on one thread:
// the model the others are held to.
extern const engine literal_engine;

// The fast engine: tours from `threads` search threads, counted in the search's order by
// `threads` counting workers; with 0 threads everything runs on the calling thread.
engine fast_engine(int threads);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_ENGINES_H_
