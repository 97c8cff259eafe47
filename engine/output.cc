#include "engine/output.h"

#include <algorithm>

#include "engine/link.h"
#include "engine/report.h"
#include "engine/tally.h"

namespace hoppath {

// Across processes, process 0 writes the run's output; the first tour goes there from
// wherever it was found.
void run_output::first_tour(const int32_t* squares) {
  if (settings_.link->rank() != 0) {
    settings_.link->first_tour(squares);
    return;
  }
  lock_guard lock(mu_);
  print_first_tour(counted_, squares);
}

void run_output::report(uint64_t derivatives) {
  if (settings_.link->rank() != 0) return;
  lock_guard lock(mu_);
  print_report(*counted_.out, *settings_.tables, *settings_.added, derivatives);
}

void run_output::tick(uint64_t placed_tours) {
  if (!settings_.tick || !mu_.try_lock()) return;
  const uint64_t done = std::min(placed_tours, settings_.limit);
  if (done > ticked_) {
    ticked_ = done;
    settings_.tick(settings_.tours_before + done);
  }
  mu_.unlock();
}

}  // namespace hoppath
