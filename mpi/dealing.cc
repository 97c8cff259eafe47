#include "mpi/dealing.h"

#include <algorithm>
#include <cstring>

#include "engine/placement.h"
#include "engine/reporting.h"
#include "engine/testing.h"
#include "engine/wakeup.h"
#include "mpi/records.h"
#include "report/moment.h"

namespace hoppath {

namespace {

// Units cut under the lock at a time for an ask: rank 0's own threads take theirs, and tell it
// of the units they walked, under the same lock, and the splitter's search is not short.
constexpr uint32_t kAtOnce = 8;
// Units one rank may be dealt more than another.
constexpr uint64_t kLeadUnits = 256;

}  // namespace

central_dealer::central_dealer(int ranks)
    : ranks_(ranks), own_(*this), asked_(ranks), units_of_(ranks) {
  unsent_.to.resize(ranks);
}

void central_dealer::bind(const link_parts& parts) {
  lock_guard lock(mu_);
  parts_ = std::make_unique<link_parts>(parts);
  settings_ = &parts.settings;
  split_ = std::make_unique<split_source>(
      *settings_, settings_->hooks != nullptr ? settings_->hooks->unit_squares : 0);
  expected_.store(split_->expected(), std::memory_order_relaxed);
}

// The next unit, for `rank`: rank 0's waits in own_units_ for its threads, another rank's goes into
// the box for the link's thread to send. Nothing is cut past the target: the units cut already
// hold every tour it can need.
bool central_dealer::cut(int rank) {
  if (dry_ || before_ >= settings_->limit) return false;
  int32_t path[64], n = 0;
  bool resumed = false;
  if (!split_->next(path, &n, &resumed)) {
    dry_ = true;
    return false;
  }
  const uint64_t id = head_ + units_.size();
  units_.push_back({rank, n, false, 0});
  ++units_of_[rank];
  expected_.store(split_->expected(), std::memory_order_relaxed);
  if (rank == 0) {
    own_unit& u = own_units_.emplace_back();
    u.depth = n;
    u.resumed = resumed;
    std::copy(path, path + n, u.path);
    own_ids_.push_back(id);
  } else {
    put_unit(unsent_.to[rank], id, split_->expected(), path, n, resumed);
    --asked_[rank];
  }
  return true;
}

// The rank after the last one dealt that wants a unit and may have one, or -1.
int central_dealer::turn() {
  const uint64_t fewest = *std::min_element(units_of_.begin(), units_of_.end());
  for (int k = 1; k <= ranks_; ++k) {
    const int r = (turn_ + k) % ranks_;
    if ((r == 0 || asked_[r] != 0) && units_of_[r] < fewest + kLeadUnits) return turn_ = r;
  }
  return -1;
}

// Up to `most` units to the ranks in turn, while one may have one and the splitter has more:
// how many.
uint32_t central_dealer::deal_some(uint32_t most) {
  uint32_t k = 0;
  for (int r; k < most && (r = turn()) >= 0; ++k) {
    if (!cut(r)) {
      end_if_done();
      break;
    }
  }
  return k;
}

bool central_dealer::own_source::next(int32_t* path, int32_t* n, bool* resumed) {
  bool ended = false;
  {
    lock_guard lock(central_.mu_);
    // Cut until one is rank 0's: each rank before it in turn that may have one gets it.
    while (central_.own_units_.empty() && central_.deal_some(1) == 1) {
    }
    if (!central_.own_units_.empty()) {
      const own_unit& u = central_.own_units_.front();
      std::copy(u.path, u.path + u.depth, path);
      *n = u.depth;
      *resumed = u.resumed;
      central_.own_units_.pop_front();
      return true;
    }
    const bool was = central_.final_;
    central_.end_if_done();
    ended = central_.final_ && !was;
  }
  if (ended) central_.after();
  return false;
}

void central_dealer::deal(int r, uint32_t want) {
  {
    lock_guard lock(mu_);
    asked_[r] += want;
  }
  // A few at a time under the lock, so that rank 0's threads take theirs meanwhile, until no
  // rank may have one.
  for (uint32_t dealt = kAtOnce; dealt == kAtOnce;) {
    lock_guard lock(mu_);
    dealt = deal_some(kAtOnce);
  }
  after();
}

bool central_dealer::walked(int r, uint64_t id, uint64_t tours) {
  {
    lock_guard lock(mu_);
    if (id < head_ || id - head_ >= units_.size()) return false;
    const cut_unit& u = units_[id - head_];
    if (u.rank != r || u.walked) return false;
    record(id, tours);
  }
  after();
  return true;
}

void central_dealer::walked_here(uint64_t number, uint64_t tours) {
  {
    lock_guard lock(mu_);
    record(own_ids_[number - own_base_], tours);
  }
  after();
}

void central_dealer::record(uint64_t id, uint64_t tours) {
  cut_unit& u = units_[id - head_];
  u.walked = true;
  u.tours = tours;
  place();
  end_if_done();
}

bool central_dealer::collect(shipment& out) {
  lock_guard lock(mu_);
  if (unsent_.empty()) return false;
  out.to.resize(ranks_);
  for (int r = 0; r < ranks_; ++r) out.to[r].swap(unsent_.to[r]);
  return true;
}

// The units walked in order from head_: their first tours to their ranks, rank 0's placed
// here; the frontier to every rank as it passes a report moment or the target. Rank 0's are
// placed under mu_, so that its placement sees them in order with the frontier.
void central_dealer::place() {
  const uint64_t was = before_;
  while (!units_.empty() && units_.front().walked) {
    const cut_unit u = units_.front();
    const uint64_t first = before_;
    before_ += u.tours;
    split_->learn(u.depth, u.tours);
    if (u.rank == 0) {
      parts_->places.place(own_placed_++, first, before_);
      own_ids_.pop_front();
      ++own_base_;
    } else {
      put_place(unsent_.to[u.rank], head_, first, before_);
    }
    units_.pop_front();
    ++head_;
  }
  if (before_ == was) return;
  expected_.store(split_->expected(), std::memory_order_relaxed);
  parts_->places.advance(before_);
  const bool moment =
      interval_of(settings_->derivatives_before + kTourDerivatives * before_) !=
      interval_of(settings_->derivatives_before + kTourDerivatives * frontier_sent_);
  const bool target = before_ >= settings_->limit && frontier_sent_ < settings_->limit;
  if (target) parts_->deal.stop();
  if (!moment && !target) return;
  frontier_sent_ = before_;
  for (int r = 1; r < ranks_; ++r) put_frontier(unsent_.to[r], before_, false);
}

// Every unit there is placed: the frontier, final, to every rank.
void central_dealer::end_if_done() {
  if (!dry_ || !units_.empty() || final_) return;
  final_ = true;
  frontier_sent_ = before_;
  for (int r = 1; r < ranks_; ++r) put_frontier(unsent_.to[r], before_, true);
  parts_->places.advance(before_);
  final_now_.store(true, std::memory_order_release);
}

void central_dealer::after() {
  parts_->report.poke();
  parts_->wake.signal();
}

bool remote_source::next(int32_t* path, int32_t* n, bool* resumed) {
  *resumed = false;
  lock_guard lock(mu_);
  if (waiting_.empty()) return false;
  const dealt_unit& u = waiting_.front();
  for (int32_t k = 0; k < u.depth; ++k) path[k] = u.path[k];
  *n = u.depth;
  *resumed = u.resumed;
  taken_.push_back(u.id);
  waiting_.pop_front();
  return true;
}

bool remote_source::add(uint64_t id, uint64_t expected, const uint8_t* path, int32_t n,
                        bool resumed) {
  lock_guard lock(mu_);
  if (id < next_id_) return false;
  next_id_ = id + 1;
  dealt_unit& u = waiting_.emplace_back();
  u.id = id;
  u.depth = n;
  u.resumed = resumed;
  std::memcpy(u.path, path, n);
  expected_.store(std::max<uint64_t>(expected, 1), std::memory_order_relaxed);
  return true;
}

size_t remote_source::waiting() {
  lock_guard lock(mu_);
  return waiting_.size();
}

uint64_t remote_source::id_of(uint64_t number) {
  lock_guard lock(mu_);
  return taken_[number - base_];
}

bool remote_source::placed(uint64_t id, uint64_t* number) {
  lock_guard lock(mu_);
  if (taken_.empty() || taken_.front() != id) return false;
  *number = base_++;
  taken_.pop_front();
  return true;
}

}  // namespace hoppath
