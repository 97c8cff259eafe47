#include "mpi/engine.h"

#include <mpi.h>

#include <algorithm>
#include <memory>

#include "base/pool.h"
#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/parallel.h"
#include "engine/saver.h"
#include "engine/tally.h"
#include "mpi/fail.h"
#include "mpi/link.h"
#include "search/play.h"

namespace hoppath {
namespace {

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

}  // namespace

mpi_engine::mpi_engine(const int* threads, const engine_hooks* hooks)
    : threads_(threads), hooks_(hooks), rank_(comm_rank()), ranks_(comm_size()) {}

// Every rank maps the whole table, as hoppath does, and touches only its own buckets; the run
// goes on only if every rank has its table.
bool mpi_engine::allocate(slot_table& table) {
  const bool mine = map_slot_table(table);
  int ok = mine, all = 0;
  mpi_check(MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD), "MPI_Allreduce");
  return all != 0;
}

void mpi_engine::start(const play_state& s, const tally& t) {
  tour_slots_init();
  if (t.saves != nullptr) {
    workers_.start(std::clamp(*threads_, 1, kMaxThreads));
    t.saves->checksum_with(&workers_);
  }
  if (rank_ == 0) progress_start(s.tours_target, s.tours);
  ticked_ = s.tours;
}

void mpi_engine::tick(uint64_t done) {
  if (done / kProgressEvery != ticked_ / kProgressEvery) progress_update(done);
  ticked_ = done;
}

// One rank is the fast engine as hoppath runs it; more are the same engine on each, linked.
// Resumed, only the tours after `last` are walked.
bool mpi_engine::walk(play_state& s, tally& t, int32_t square, const int32_t* last) {
  if (ranks_ > kBuckets) mpi_fail("more ranks than buckets of a table (1024)");
  walk_options o;
  o.threads = std::clamp(*threads_, 1, kMaxThreads);
  o.memory = memory_;
  if (rank_ == 0) o.tick = [this](uint64_t done) { tick(done); };
  o.hooks = hooks_;
  o.after = last;
  std::unique_ptr<mpi_link> link;
  if (ranks_ > 1) {
    link = std::make_unique<mpi_link>(rank_, ranks_, fast_hasher().offsets);
    o.link = link.get();
  }
  running_ = link.get();
  const bool stopped = parallel_walk(s, t, square, o);
  running_ = nullptr;
  return stopped;
}

bool mpi_engine::search(play_state& s, tally& t, int32_t square) {
  return walk(s, t, square, nullptr);
}

bool mpi_engine::resume(play_state& s, tally& t, int32_t square, const int32_t* last) {
  return walk(s, t, square, last);
}

void mpi_engine::on_mpi_thread(const std::function<void()>& f) {
  if (running_ != nullptr) {
    running_->call(f);
  } else {
    f();
  }
}

}  // namespace hoppath
