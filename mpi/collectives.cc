// The hand-offs between the engine's threads and the link's collectives (mpi/link.h): a
// report's fold, a checkpoint's moment, and the saves' own calls.
#include <time.h>

#include <algorithm>

#include "collisions/slot_table.h"
#include "engine/counting.h"
#include "hashing/added.h"
#include "mpi/fail.h"
#include "mpi/link.h"

namespace hoppath {

// Two collectives on the link's thread: the tour from the rank that held it, then every rank's
// increments past the moment (one rank's alone are not empty), of which each keeps its own.
void mpi_link::share_moment(bool held, moment_tour& moment, std::vector<uint64_t>& rest) {
  struct holding {
    uint64_t held;
    uint64_t count;
    moment_tour moment;
  };
  static_assert(std::is_trivially_copyable_v<holding>);
  const holding mine = {held ? 1u : 0u, rest.size(), moment};
  std::vector<holding> all(static_cast<size_t>(ranks()));
  std::vector<uint64_t> every;
  call([&] {
    mpi_check(MPI_Allgather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE,
                            MPI_COMM_WORLD),
              "MPI_Allgather");
    std::vector<int> counts(static_cast<size_t>(ranks())), at(static_cast<size_t>(ranks()));
    int total = 0;
    for (int r = 0; r < ranks(); ++r) {
      if (all[r].count > uint64_t{64} * kMaxFunctions)
        malformed(r, "more increments past a moment than a tour has");
      counts[r] = static_cast<int>(all[r].count);
      at[r] = total;
      total += counts[r];
    }
    every.resize(size_t(total));
    mpi_check(MPI_Allgatherv(rest.data(), static_cast<int>(rest.size()), MPI_UINT64_T, every.data(),
                             counts.data(), at.data(), MPI_UINT64_T, MPI_COMM_WORLD),
              "MPI_Allgatherv");
  });
  int holders = 0;
  for (const holding& h : all) {
    if (h.held == 0) continue;
    moment = h.moment;
    ++holders;
  }
  if (holders != 1) mpi_fail("the tour that holds a report moment is not on exactly one rank");
  rest.clear();
  for (uint64_t e : every) {
    const uint32_t slot = static_cast<uint32_t>(e);
    if ((e >> 32) >= uint64_t(parts_->settings.tables->in_use) || slot >= kSlots) {
      mpi_fail("an increment past a moment for no table or slot");
    }
    if (owns(int(slot >> kBucketBits))) rest.push_back(e);
  }
}

void mpi_link::fold(scan_part* parts, int tables) {
  {
    lock_guard lock(fold_mu_);
    fold_in_.assign(parts, parts + tables);
    fold_tables_ = tables;
    fold_done_ = false;
    fold_asked_ = true;
    if (!on_link_thread_) {
      while (!fold_done_) folded_.wait(fold_mu_);
      std::copy(fold_out_.begin(), fold_out_.end(), parts);
      return;
    }
  }
  // The link's own thread finishes this report: it polls, the fold among the rest, until done.
  for (;;) {
    {
      lock_guard lock(fold_mu_);
      if (fold_done_) {
        std::copy(fold_out_.begin(), fold_out_.end(), parts);
        return;
      }
    }
    if (!poll()) {
      const timespec ts = {0, 2000};
      nanosleep(&ts, nullptr);
    }
  }
}

// The parts of every rank, gathered and folded in rank order, as the stretches of buckets
// they are.
bool mpi_link::fold_step() {
  thread_.play();
  if (!folding_) {
    int tables = 0;
    {
      lock_guard lock(fold_mu_);
      if (!fold_asked_) return false;
      fold_asked_ = false;
      fold_send_ = fold_in_;
      tables = fold_tables_;
    }
    drop_applied();
    fold_all_.resize(size_t(tables) * ranks());
    const int bytes = static_cast<int>(sizeof(scan_part)) * tables;
    mpi_check(MPI_Iallgather(fold_send_.data(), bytes, MPI_BYTE, fold_all_.data(), bytes, MPI_BYTE,
                             MPI_COMM_WORLD, &fold_request_),
              "MPI_Iallgather");
    folding_ = true;
    return true;
  }
  int done = 0;
  mpi_check(MPI_Test(&fold_request_, &done, MPI_STATUS_IGNORE), "MPI_Test");
  if (!done) return false;
  folding_ = false;
  const int tables = static_cast<int>(fold_send_.size());
  std::vector<scan_part> out(tables), by_rank(ranks());
  for (int f = 0; f < tables; ++f) {
    for (int r = 0; r < ranks(); ++r) by_rank[r] = fold_all_[size_t(r) * tables + f];
    out[f] = merge_parts(by_rank.data(), ranks());
  }
  lock_guard lock(fold_mu_);
  fold_out_ = out;
  fold_done_ = true;
  folded_.notify_all();
  return true;
}

void mpi_link::call(const std::function<void()>& f) {
  if (on_link_thread_) {
    send_posted();
    f();
    return;
  }
  lock_guard lock(call_mu_);
  call_ = &f;
  call_done_ = false;
  while (!call_done_) called_.wait(call_mu_);
  call_ = nullptr;
}

bool mpi_link::call_step() {
  thread_.play();
  {
    lock_guard lock(call_mu_);
    if (call_ == nullptr || call_done_) return false;
  }
  // What was posted before goes out first, so that no rank waits on it while this one is in f.
  send_posted();
  lock_guard lock(call_mu_);
  (*call_)();
  call_done_ = true;
  called_.notify_all();
  return true;
}

}  // namespace hoppath
