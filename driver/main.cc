// hoppath: the program with the fast engine.
#include "collisions/fast_tour.h"
#include "collisions/pool.h"
#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "search/play.h"
#include "search/walk.h"

namespace hoppath {
namespace {

void start() {
  fast_tour_start(available_cpus());
  progress_start(tours_target);
}

void tour() {
  fast_tour();
  if (tours % kProgressEvery == 0) progress_update(tours);
}

bool fast(int32_t square) {
  on_tour = tour;
  return walk(square);
}

}  // namespace
}  // namespace hoppath

int main(int argc, char** argv) {
  const int status =
      hoppath::run(argc, argv, {hoppath::map_slot_table, hoppath::start, hoppath::fast});
  hoppath::progress_clear();
  return status;
}
