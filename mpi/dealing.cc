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

// A quarter of a report's interval.
constexpr uint64_t kAhead = uint64_t{1} << 18;
// Units cut under the lock at a time for another rank: rank 0's own threads take theirs, and
// tell it of the units they walked, under the same lock, and the splitter's search is not
// short.
constexpr uint32_t kAtOnce = 8;

}  // namespace

lead::lead(int ranks) : ranks_(ranks), own_(*this), dealt_(ranks), asked_(ranks) {
  box_.to.resize(ranks);
}

void lead::bind(const link_parts& parts) {
  lock_guard lock(mu_);
  parts_ = std::make_unique<link_parts>(parts);
  s_ = &parts.settings;
  split_ = std::make_unique<split_source>(*s_, s_->hooks != nullptr ? s_->hooks->unit_squares : 0);
  expected_.store(split_->expected(), std::memory_order_relaxed);
}

// Nothing is cut past the target: the units cut already hold every tour it can need.
bool lead::cut(int rank, int32_t* path, int32_t* n, bool* resumed) {
  if (dry_ || before_ >= s_->limit) return false;
  if (!split_->next(path, n, resumed)) {
    dry_ = true;
    return false;
  }
  const uint64_t guess = split_->expected();
  units_.push_back({rank, *n, false, guess});
  dealt_[rank] += guess;
  expected_.store(guess, std::memory_order_relaxed);
  return true;
}

bool lead::ahead(int rank) const {
  return dealt_[rank] > *std::min_element(dealt_.begin(), dealt_.end()) + kAhead;
}

bool lead::own_source::next(int32_t* path, int32_t* n, bool* resumed) {
  *resumed = false;
  bool ended = false;
  {
    lock_guard lock(l_.mu_);
    if (l_.ahead(0) && !l_.dry_) return false;  // asked again once the others catch up
    if (l_.cut(0, path, n, resumed)) {
      l_.own_ids_.push_back(l_.head_ + l_.units_.size() - 1);
      return true;
    }
    const bool was = l_.final_;
    l_.end_if_done();
    ended = l_.final_ && !was;
  }
  if (ended) l_.after();
  return false;
}

void lead::deal(int r, uint32_t want) {
  for (uint32_t k = 0; k < want;) {
    lock_guard lock(mu_);
    const uint32_t step = std::min(want - k, kAtOnce);
    const uint32_t given = give(r, step);
    k += given;
    if (given < step) {
      asked_[r] += want - k;
      break;
    }
  }
  after();
}

// Up to `want` units for rank r, while it is not ahead.
uint32_t lead::give(int r, uint32_t want) {
  int32_t path[64];
  for (uint32_t k = 0; k < want; ++k) {
    if (ahead(r) && !dry_) return k;
    int32_t n = 0;
    bool resumed = false;
    if (!cut(r, path, &n, &resumed)) {
      end_if_done();
      return want;  // nothing more to wait for
    }
    put_unit(box_.to[r], head_ + units_.size() - 1, split_->expected(), path, n, resumed);
  }
  return want;
}

bool lead::walked(int r, uint64_t id, uint64_t tours) {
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

void lead::walked_here(uint64_t number, uint64_t tours) {
  {
    lock_guard lock(mu_);
    record(own_ids_[number - own_base_], tours);
  }
  after();
}

void lead::record(uint64_t id, uint64_t tours) {
  cut_unit& u = units_[id - head_];
  dealt_[u.rank] += tours - u.tours;
  u.walked = true;
  u.tours = tours;
  place();
  end_if_done();
}

bool lead::collect(shipment& out) {
  lock_guard lock(mu_);
  // The asks that waited for their ranks to catch up, a few units at a time.
  for (int r = 1; r < ranks_; ++r) {
    if (asked_[r] != 0) asked_[r] -= give(r, std::min(asked_[r], kAtOnce));
  }
  if (box_.empty()) return false;
  out.to.resize(ranks_);
  for (int r = 0; r < ranks_; ++r) out.to[r].swap(box_.to[r]);
  return true;
}

// The units walked in order from head_: their first tours to their ranks, rank 0's placed
// here; the frontier to every rank as it passes a report moment or the target. Rank 0's are
// placed under mu_, so that its placement sees them in order with the frontier.
void lead::place() {
  const uint64_t was = before_;
  while (!units_.empty() && units_.front().walked) {
    const cut_unit u = units_.front();
    const uint64_t first = before_;
    before_ += u.tours;
    split_->learn(u.n, u.tours);
    if (u.rank == 0) {
      parts_->places.place(own_placed_++, first, before_);
      own_ids_.pop_front();
      ++own_base_;
    } else {
      put_place(box_.to[u.rank], head_, first, before_);
    }
    units_.pop_front();
    ++head_;
  }
  if (before_ == was) return;
  expected_.store(split_->expected(), std::memory_order_relaxed);
  parts_->places.advance(before_);
  const bool moment = interval_of(s_->d0 + kTourDerivatives * before_) !=
                      interval_of(s_->d0 + kTourDerivatives * told_);
  const bool target = before_ >= s_->limit && told_ < s_->limit;
  if (target) parts_->deal.stop();
  if (!moment && !target) return;
  told_ = before_;
  for (int r = 1; r < ranks_; ++r) put_frontier(box_.to[r], before_, false);
}

// Every unit there is placed: the frontier, final, to every rank.
void lead::end_if_done() {
  if (!dry_ || !units_.empty() || final_) return;
  final_ = true;
  told_ = before_;
  for (int r = 1; r < ranks_; ++r) put_frontier(box_.to[r], before_, true);
  parts_->places.advance(before_);
  final_now_.store(true, std::memory_order_release);
}

void lead::after() {
  parts_->report.poke();
  parts_->wake.signal();
}

bool remote_source::next(int32_t* path, int32_t* n, bool* resumed) {
  *resumed = false;
  lock_guard lock(mu_);
  if (waiting_.empty()) return false;
  const dealt_unit& u = waiting_.front();
  for (int32_t k = 0; k < u.n; ++k) path[k] = u.path[k];
  *n = u.n;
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
  u.n = n;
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
