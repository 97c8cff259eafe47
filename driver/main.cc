// hoppath: the program with the fast engine.
#include "collisions/pool.h"
#include "collisions/fast_tour.h"
#include "collisions/slot_table.h"
#include "driver/run.h"
#include "search/play.h"

namespace {

void start() {
  hoppath::fast_tour_start(hoppath::available_cpus());
}

bool fast(int32_t square) {
  hoppath::on_tour = hoppath::fast_tour;
  return hoppath::play(square);
}

}  // namespace

int main(int argc, char** argv) {
  return hoppath::run(argc, argv, {hoppath::map_slot_table, start, fast});
}
