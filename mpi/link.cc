// The link's set-up and its thread's poll loop (mpi/link.h).
#include "mpi/link.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "engine/dealer.h"
#include "mpi/fail.h"

namespace hoppath {
namespace {

// Units a rank keeps dealt ahead of its threads, for each: it asks for more once it is
// kAskUnits short, so that it wants units whenever its turn comes.
constexpr size_t kUnitsAhead = 64, kAskUnits = 8;

struct first_send {
  int from = -1, to = -1;
  std::vector<uint32_t> words;
};
first_send& test_first() {
  static first_send f;
  return f;
}

}  // namespace

thread_local bool mpi_link::on_link_thread_ = false;

void mpi_link::send_first(int from, int to, std::vector<uint32_t> words) {
  test_first() = {from, to, std::move(words)};
}

mpi_link::mpi_link(int rank, int ranks, const uint32_t (*offsets)[64])
    : process_link(rank, ranks, first_bucket(ranks, rank, kBuckets),
                   first_bucket(ranks, rank + 1, kBuckets)),
      owners_(make_owners(ranks, rank, offsets)) {
  if (rank == 0) central_ = std::make_unique<central_dealer>(ranks);
  for (auto& a : arrived_) a.store(kNoInterval);
  for (auto& l : left_) l.store(0);
}

mpi_link::~mpi_link() = default;

void mpi_link::bind(const link_parts& parts) {
  thread_.play();  // no thread has started
  parts_ = std::make_unique<link_parts>(parts);
  const run_settings& s = parts.settings;
  directs_ = s.directs;
  flight_ = s.flight;
  for (kept& k : kept_) {
    k.direct.resize(size_t(directs_) * kBuckets);
    k.shipped.assign(ranks(), 0);
  }
  done_ = s.first_interval;
  {
    lock_guard lock(fold_mu_);
    applied_ = s.first_interval;
  }
  if (rank() == 0) central_->bind(*parts_);
}

unit_source& mpi_link::source(unit_source&) {  // rank 0 cuts the tree for every rank
  if (rank() == 0) return central_->source();
  return remote_;
}

void mpi_link::walked(uint64_t number, uint64_t tours) {
  if (rank() == 0) {
    central_->walked_here(number, tours);  // what it places, the link's thread collects
    return;
  }
  shipment out;
  out.to.resize(ranks());
  put_walked(out.to[0], remote_.id_of(number), tours);
  enqueue(out, kDealing, !on_link_thread_);
}

// Rank 0's: what its lead has for other ranks, in the order made.
bool mpi_link::collect() {
  shipment out;
  if (rank() != 0 || !central_->collect(out)) return false;
  enqueue(out, kDealing, false);
  return true;
}

// One round of the link's own work: whether there was any.
bool mpi_link::poll() {
  check_decoded();
  bool any = collect();
  any |= send_posted();
  any |= receive(false);
  any |= fold_step();
  any |= call_step();
  if (chore_ != nullptr) any |= chore_->step();
  any |= ask_ahead();
  any |= complete_sends();
  return any;
}

// Another rank keeps kUnitsAhead units a thread dealt or asked for, so that its threads seldom
// wait and it wants units whenever its turn comes.
bool mpi_link::ask_ahead() {
  thread_.play();
  if (rank() == 0 || remote_.ended()) return false;
  const size_t threads = size_t(parts_->settings.threads);
  const size_t waiting = remote_.waiting();
  if (waiting + asked_ + kAskUnits > kUnitsAhead * threads) return false;
  const size_t want = kUnitsAhead * threads - waiting - asked_;
  shipment out;
  out.to.resize(ranks());
  put_ask(out.to[0], static_cast<uint32_t>(want));
  enqueue(out, kDealing, false);
  asked_ += want;
  return true;
}

void mpi_link::malformed(int from, const char* why) const {
  char line[256];
  std::snprintf(line, sizeof line, "a malformed record from rank %d: %s", from, why);
  mpi_fail_line(line);
}

void mpi_link::run(const std::function<bool()>& between_polls) {
  thread_.play();
  on_link_thread_ = true;
  const first_send& t = test_first();
  if (t.from == rank() && !t.words.empty()) {
    shipment out;
    out.to.resize(ranks());
    out.to[t.to] = t.words;
    enqueue(out, kDealing, false);
  }
  unsigned idle = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    bool any = poll();
    // Between polls, a task of a report or a few hash jobs: the rank's processors are its
    // engine's, this one's too.
    any |= between_polls();
    if (any) {
      idle = 0;
      continue;
    }
    // Polled, and less often while nothing comes: a few microseconds late at first.
    idle = std::min(idle + 1, 8u);
    const timespec ts = {0, 1000L << idle};
    nanosleep(&ts, nullptr);
  }
  // This rank is done; the others may not be. What is posted goes (rank 0's last frontier
  // among it), and what arrives is taken and dropped until every rank is here, so that no
  // send waits for a rank that has left. Every rank's sends are complete before any enters
  // the barrier.
  collect();
  for (send_posted(); !sends_.empty() || rooms_waiting();) {
    send_rooms();
    if (!receive(true) && !complete_sends()) {
      const timespec ts = {0, 20000};
      nanosleep(&ts, nullptr);
    }
  }
  MPI_Request all_here;
  mpi_check(MPI_Ibarrier(MPI_COMM_WORLD, &all_here), "MPI_Ibarrier");
  for (int done = 0; !done;) {
    const bool any = receive(true);
    mpi_check(MPI_Test(&all_here, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (!done && !any) {
      const timespec ts = {0, 20000};
      nanosleep(&ts, nullptr);
    }
  }
}

}  // namespace hoppath
