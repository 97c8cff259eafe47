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
#include "mpi/chore.h"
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
    : walking_engine(hooks), threads_(threads), rank_(comm_rank()), ranks_(comm_size()) {}

int mpi_engine::threads() const {
  return std::clamp(*threads_, 1, kMaxThreads);
}

// Every rank maps the whole table, as hoppath does, and touches only its own buckets; the run
// goes on only if every rank has its table.
bool mpi_engine::allocate(slot_table& table) {
  const bool mine = map_slot_table(table);
  int ok = mine, all = 0;
  mpi_check(MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD), "MPI_Allreduce");
  return all != 0;
}

// One rank is the fast engine as hoppath runs it; more are the same engine on each, linked.
// Resumed, only the tours after `last` are walked.
bool mpi_engine::walk(play_state& s, tally& t, int32_t square, const int32_t* last) {
  if (ranks_ > kBuckets) mpi_fail("more ranks than buckets of a table (1024)");
  walk_options o = options(last);
  std::unique_ptr<mpi_link> link;
  if (ranks_ > 1) {
    link = std::make_unique<mpi_link>(rank_, ranks_, fast_hasher().offsets);
    link->poll_also(chore_);
    o.link = link.get();
  }
  running_ = link.get();
  const bool stopped = parallel_walk(s, t, square, o);
  running_ = nullptr;
  // The link's thread has ended: this one owns MPI again, and the save under way ends here.
  if (chore_ != nullptr) chore_->finish();
  return stopped;
}

void mpi_engine::on_mpi_thread(const std::function<void()>& f) {
  if (running_ != nullptr) {
    running_->call(f);
  } else {
    f();
  }
}

bool mpi_engine::owns_mpi() const {
  return running_ == nullptr || mpi_link::on_link_thread();
}

}  // namespace hoppath
