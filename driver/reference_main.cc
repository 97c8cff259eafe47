// hoppath_reference: the program with the literal engine, the model for the fast one.
#include "collisions/hash_tour.h"
#include "collisions/slot_table.h"
#include "driver/run.h"
#include "search/play.h"

namespace {

bool literal(int32_t start) {
  hoppath::on_tour = hoppath::hash_tour;
  return hoppath::play(start);
}

}  // namespace

int main(int argc, char** argv) {
  return hoppath::run(argc, argv, {hoppath::allocate_slot_table, nullptr, literal});
}
