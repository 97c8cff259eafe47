#include "mpi/engine.h"

#include <mpi.h>

#include <algorithm>
#include <memory>

#include "base/pool.h"
#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "mpi/fail.h"
#include "mpi/link.h"
#include "search/play.h"

namespace hoppath {
namespace {

// Read when the search starts: the options may set it.
const int* threads_wanted = nullptr;
const engine_hooks* test_hooks = nullptr;
uint64_t ticked = 0;  // the tours tick last saw; the engine calls it one call at a time
// The link of the search under way, set before its threads start.
mpi_link* running = nullptr;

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

void start(const play_state& s, const tally& t) {
  tour_slots_init();
  if (t.saves != nullptr) pool_start(std::clamp(*threads_wanted, 1, kMaxThreads));
  if (comm_rank() == 0) progress_start(s.tours_target, s.tours);
  ticked = s.tours;
}

void tick(uint64_t done) {
  if (done / kProgressEvery != ticked / kProgressEvery) progress_update(done);
  ticked = done;
}

// One rank is the fast engine as hoppath runs it; more are the same engine on each, linked.
// Resumed, only the tours after `last` are walked.
bool walk(play_state& s, tally& t, int32_t square, const int32_t* last) {
  const int rank = comm_rank(), ranks = comm_size();
  if (ranks > kBuckets) mpi_fail("more ranks than buckets of a table (1024)");
  walk_options o;
  o.threads = std::clamp(*threads_wanted, 1, kMaxThreads);
  if (rank == 0) o.tick = tick;
  o.hooks = test_hooks;
  o.after = last;
  std::unique_ptr<mpi_link> net;
  if (ranks > 1) {
    net = std::make_unique<mpi_link>(rank, ranks, fast_hasher().offsets);
    o.link = net.get();
  }
  running = net.get();
  const bool stopped = parallel_walk(s, t, square, o);
  running = nullptr;
  return stopped;
}

bool search(play_state& s, tally& t, int32_t square) {
  return walk(s, t, square, nullptr);
}

bool resume(play_state& s, tally& t, int32_t square, const int32_t* last) {
  return walk(s, t, square, last);
}

}  // namespace

engine mpi_engine(const int* threads) {
  return mpi_engine(threads, nullptr);
}

engine mpi_engine(const int* threads, const engine_hooks* hooks) {
  threads_wanted = threads;
  test_hooks = hooks;
  return {allocate, start, search, resume};
}

void on_mpi_thread(const std::function<void()>& f) {
  if (running != nullptr) {
    running->call(f);
  } else {
    f();
  }
}

}  // namespace hoppath
