#include "mpi/engine.h"

#include <mpi.h>

#include <algorithm>
#include <memory>

#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/parallel.h"
#include "mpi/fail.h"
#include "mpi/link.h"
#include "search/play.h"

namespace hoppath {
namespace {

// Read when the search starts: the options may set it.
const int* threads_wanted = nullptr;
const engine_hooks* test_hooks = nullptr;
uint64_t ticked = 0;  // the tours tick last saw; the engine calls it one call at a time

int comm_rank() {
  int rank = 0;
  mpi_check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
  return rank;
}

int comm_size() {
  int ranks = 0;
  mpi_check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
  return ranks;
}

// Every rank maps the whole table, as hoppath does, and touches only its own buckets; the run
// goes on only if every rank has its table.
bool allocate(slot_table& table) {
  const bool mine = map_slot_table(table);
  int ok = mine, all = 0;
  mpi_check(MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD), "MPI_Allreduce");
  return all != 0;
}

void start(const play_state& s, const tally&) {
  tour_slots_init();
  if (comm_rank() == 0) progress_start(s.tours_target, s.tours);
  ticked = s.tours;
}

void tick(uint64_t done) {
  if (done / kProgressEvery != ticked / kProgressEvery) progress_update(done);
  ticked = done;
}

// One rank is the fast engine as hoppath runs it; more are the same engine on each, linked.
bool search(play_state& s, tally& t, int32_t square) {
  const int rank = comm_rank(), ranks = comm_size();
  if (ranks > kBuckets) mpi_fail("more ranks than buckets of a table (1024)");
  walk_options o;
  o.threads = std::clamp(*threads_wanted, 1, kMaxThreads);
  if (rank == 0) o.tick = tick;
  o.hooks = test_hooks;
  std::unique_ptr<mpi_link> net;
  if (ranks > 1) {
    net = std::make_unique<mpi_link>(rank, ranks, fast_hasher().offsets);
    o.link = net.get();
  }
  return parallel_walk(s, t, square, o);
}

}  // namespace

engine mpi_engine(const int* threads) {
  return mpi_engine(threads, nullptr);
}

engine mpi_engine(const int* threads, const engine_hooks* hooks) {
  threads_wanted = threads;
  test_hooks = hooks;
  return {allocate, start, search, nullptr};
}

}  // namespace hoppath
