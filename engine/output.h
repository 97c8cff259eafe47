// What a fast run writes: the first-tour block, the report blocks and the progress ticks,
// under a lock of their own that no worker waits for while it walks, hashes or counts.
#ifndef HOPPATH_ENGINE_OUTPUT_H_
#define HOPPATH_ENGINE_OUTPUT_H_

#include <cstdint>

#include "base/mutex.h"
#include "engine/settings.h"

namespace hoppath {

struct tally;

class run_output {
 public:
  // The first tour's block marks `counted`, whose first_tour_done no one else reads while the
  // run goes on.
  run_output(const run_settings& s, tally& counted) : settings_(s), counted_(counted) {}

  void first_tour(const int32_t* squares) HOPPATH_EXCLUDES(mu_);
  // The block of the report that comes with derivative `derivatives`, from the tables'
  // statistics.
  void report(uint64_t derivatives) HOPPATH_EXCLUDES(mu_);
  // The tours counted so far, for the progress line: skipped while another is written, as
  // the next one says more.
  void tick(uint64_t placed_tours) HOPPATH_EXCLUDES(mu_);

 private:
  const run_settings& settings_;
  mutex mu_;
  tally& counted_ HOPPATH_GUARDED_BY(mu_);
  uint64_t ticked_ HOPPATH_GUARDED_BY(mu_) = 0;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_OUTPUT_H_
