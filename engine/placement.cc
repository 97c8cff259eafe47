#include "engine/placement.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/chunks.h"
#include "engine/jobs.h"
#include "engine/link.h"
#include "engine/testing.h"

namespace hoppath {
namespace {

// Chunks of walked tours not yet hashed, and units dealt and not yet hashed, at most, for each
// thread; fewer chunks where the memory budget holds fewer. The tree is heavy-tailed: next to
// nodes of a few hundred tours lie nodes of millions, which keep one thread for a second and
// more, and the other threads walk past such a unit until the buffer is full and then wait for
// it. 64 MiB of chunks a thread hold about 2.7 million tours at the usual depths (unit.h), and
// the threads idle the less the more tours wait: on 15 threads 7 million left them asleep 13%
// of the time in a8 20000000, 16 million 2%. Past 16 threads the others walk past a heavy unit
// faster than it is walked, and the budget covers as much of it as it can.
constexpr uint64_t kThreadChunks = (uint64_t{64} << 20) / sizeof(chunk), kThreadUnits = 4096;
constexpr uint64_t kShortRing = 64;
constexpr size_t kKeptList = 16;  // chunks a unit's list keeps room for once it is free

uint64_t buffering(int threads) {
  return static_cast<uint64_t>(std::clamp(threads, 2, 16));
}

}  // namespace

placement::placement(const run_settings& s, job_queue& jobs, chunk_pool& chunks)
    : settings_(s),
      jobs_(jobs),
      chunks_(chunks),
      ring_size_(kThreadUnits * buffering(s.threads)),
      ring_(new (std::nothrow) unit[ring_size_]),
      buffer_(std::min(kThreadChunks * buffering(s.threads), s.buffer_chunks)) {
  if (!ring_) {
    ring_.reset(new unit[kShortRing]);
    ring_size_ = kShortRing;
  }
}

size_t placement::ring_bytes(int threads) {
  return kThreadUnits * buffering(threads) * (sizeof(unit) + kKeptList * sizeof(chunk*));
}

unit* placement::slot(uint64_t number) {
  unit& u = ring_[number % ring_size_];
  return u.state.load(std::memory_order_acquire) == unit::kFree ? &u : nullptr;
}

// Jobs for chunks [from, to) of u, whose first tours is u.first, of its first `take` tours.
void placement::push_jobs(unit& u, uint32_t from, uint32_t to, uint64_t take) {
  // Before any job is pushed: a chunk hashed goes back to the pool at once.
  if (settings_.hooks != nullptr && settings_.hooks->observe != nullptr) {
    const uint64_t end = std::min<uint64_t>(take, uint64_t{to} * u.per_chunk);
    for (uint64_t t = uint64_t{from} * u.per_chunk; t < end; ++t) {
      int32_t squares[kTourSquares];
      u.squares(t, squares);
      settings_.hooks->observe(squares);
    }
  }
  hash_job batch[64];
  int n = 0;
  for (uint32_t c = from; c < to; ++c) {
    const uint32_t lo = c * u.per_chunk;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(take, lo + u.per_chunk));
    batch[n++] = {&u, u.chunks[c], lo, hi, u.first + lo};
    if (n == 64) {
      jobs_.push(batch, n);
      n = 0;
    }
  }
  jobs_.push(batch, n);
}

bool placement::stream(unit& u) {
  if (settings_.link->spread() || u.number != placed()) return false;
  if (u.first == kNone) {
    // Nothing is placed before it is: the tours placed are those before it, for good.
    u.first = placed_tours();
    u.jobs.store(1, std::memory_order_relaxed);  // its walker's, until it is cut
    if (settings_.hooks != nullptr)
      settings_.hooks->streamed.fetch_add(1, std::memory_order_relaxed);
  }
  const uint32_t full = static_cast<uint32_t>(u.count / u.per_chunk);
  if (full == u.streamed) return true;
  u.jobs.fetch_add(int(full - u.streamed), std::memory_order_acq_rel);
  push_jobs(u, u.streamed, full, u.count);
  u.streamed = full;
  return true;
}

// Its jobs, one a chunk (but those made while it was walked); the chunks of tours past the
// run's limit go back at once.
void placement::cut(unit& u, uint64_t first) {
  const bool held = !settings_.link->spread() && u.first != kNone;  // streamed while walked
  u.first = first;
  const uint64_t take =
      first >= settings_.limit ? 0 : std::min<uint64_t>(u.count, settings_.limit - first);
  const uint32_t jobs = static_cast<uint32_t>((take + u.per_chunk - 1) / u.per_chunk);
  const uint32_t from = held ? u.streamed : 0;
  if (held) {
    u.jobs.fetch_add(int(jobs - from), std::memory_order_acq_rel);
  } else {
    u.jobs.store(int(jobs), std::memory_order_relaxed);
  }
  if (size_t(jobs) < u.chunks.size()) {
    buffered_.fetch_sub(u.chunks.size() - jobs, std::memory_order_acq_rel);
    chunks_.give(u.chunks.data() + jobs, u.chunks.size() - jobs);
    u.chunks.resize(jobs);
  }
  if (!settings_.link->spread()) {
    placed_tours_ += u.count;
  } else if (take != 0) {
    // The derivatives of its tours, from derivatives_before + 1, by interval.
    const uint64_t lo = settings_.derivatives_before + kTourDerivatives * first + 1;
    const uint64_t hi = lo + kTourDerivatives * take;  // past the last
    for (uint64_t m = interval_of(lo); m <= interval_of(hi - 1); ++m) {
      const uint64_t from = std::max(lo, m << kHashSizeInBits);
      const uint64_t to = std::min(hi, (m + 1) << kHashSizeInBits);
      shares_[m] += to - from;
    }
  }
  if (!held && jobs == 0) {
    u.state.store(unit::kFree, std::memory_order_release);
    return;
  }
  u.state.store(unit::kPlaced, std::memory_order_release);
  push_jobs(u, from, jobs, take);
  if (held && u.jobs.fetch_sub(1, std::memory_order_acq_rel) == 1) release(u);
}

size_t placement::walked(unit& walked, placed_unit* placed, size_t most) {
  buffered_.fetch_add(walked.chunks.size(), std::memory_order_acq_rel);
  if (settings_.link->spread()) {
    // Its first tour comes back through the link (place), once every earlier unit of the
    // run is walked, wherever it was.
    walked.first = kNone;
    walked.state.store(unit::kWalked, std::memory_order_release);
    settings_.link->walked(walked.number, walked.count);
    return 0;
  }
  walked.state.store(unit::kWalked, std::memory_order_release);
  size_t told = 0;
  lock_guard lock(mu_);
  while (true) {
    // A walked unit in this place is unit placed_: every older one is placed.
    unit& u = ring_[placed_ % ring_size_];
    if (u.state.load(std::memory_order_acquire) != unit::kWalked) break;
    if (told < most) placed[told++] = {u.depth, u.count};
    cut(u, placed_tours_);
    ++placed_;
  }
  // The tours first: a thread that sees every unit placed must see all their tours.
  placed_tours_now_.store(placed_tours_, std::memory_order_release);
  placed_now_.store(placed_, std::memory_order_release);
  return told;
}

void placement::place(uint64_t number, uint64_t first, uint64_t frontier) {
  lock_guard lock(mu_);
  ring_[number % ring_size_].first = first;
  placed_tours_ = std::max(placed_tours_, frontier);
  place_walked();
}

// The units in order from placed_ that are walked and have their first tours.
void placement::place_walked() {
  while (true) {
    unit& u = ring_[placed_ % ring_size_];
    if (u.state.load(std::memory_order_acquire) != unit::kWalked || u.first == kNone) break;
    cut(u, u.first);
    ++placed_;
  }
  placed_tours_now_.store(placed_tours_, std::memory_order_release);
  placed_now_.store(placed_, std::memory_order_release);
}

void placement::advance(uint64_t frontier) {
  lock_guard lock(mu_);
  placed_tours_ = std::max(placed_tours_, frontier);
  placed_tours_now_.store(placed_tours_, std::memory_order_release);
}

uint64_t placement::share(uint64_t m) {
  lock_guard lock(mu_);
  if (report_count(m) >
      settings_.derivatives_before + kTourDerivatives * std::min(placed_tours_, settings_.limit))
    return kNone;
  const auto it = shares_.find(m);
  return it == shares_.end() ? 0 : it->second;
}

void placement::forget_shares(uint64_t m) {
  lock_guard lock(mu_);
  shares_.erase(shares_.begin(), shares_.lower_bound(m));
}

void placement::release(unit& u) {
  buffered_.fetch_sub(u.chunks.size(), std::memory_order_acq_rel);
  u.chunks.clear();
  // A heavy unit's list would stay as long in its ring place for the rest of the run.
  if (u.chunks.capacity() > kKeptList) u.chunks.shrink_to_fit();
  u.state.store(unit::kFree, std::memory_order_release);
}

}  // namespace hoppath
