#include "engine/scheduler.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <optional>

#include "engine/chunks.h"
#include "engine/counting.h"
#include "engine/dealer.h"
#include "engine/jobs.h"
#include "engine/output.h"
#include "engine/placement.h"
#include "engine/reporting.h"
#include "engine/testing.h"
#include "search/tour_cache.h"
#include "search/tour_search.h"

namespace hoppath {
namespace {

// Hash jobs a thread takes at once, in tours, and the units it may take at once (the dealer
// deals them by the tours they are likely to hold).
constexpr uint32_t kTakenJobTours = 512;
constexpr size_t kTakenUnits = 64;
// Chunks a thread at most keeps of those its hash jobs free (it takes kTakenChunks at once),
// giving back half when it has more: a thread walks again soon, and chunks given back job by
// job cost more waiting on the pool's lock than any other lock. Where chunks are scarce they
// all go back, for the oldest unit may be waiting for them.
constexpr size_t kKeptChunks = 128;
// The full chunks of the oldest unit walked that become hash jobs at once: 256 tours or more
// (about 700 at the usual depths).
constexpr uint32_t kStreamedChunks = 8;
// Tours a lending thread hashes at once, in a tenth of a millisecond: its own work waits
// meanwhile (but where its set fills, and it applies the set).
constexpr uint32_t kLentTours = 128;

}  // namespace

// For the hooks: a thread that starts with the others waits after its first piece of work,
// for a while at most, until a second thread has one, so that a short run on a busy machine
// is shared as the tests that name its threads say; and the slow thread sleeps.
void scheduler::took_work(bool& took_part, int id) {
  const engine_hooks* h = parts_.settings.hooks;
  if (h == nullptr) {
    took_part = true;
    return;
  }
  if (!took_part && h->start_together) {
    took_part = true;
    first_.fetch_add(1, std::memory_order_acq_rel);
    timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    while (first_.load(std::memory_order_acquire) < 2 && !finished()) {
      sched_yield();
      clock_gettime(CLOCK_MONOTONIC, &t);
      if (t.tv_sec - t0.tv_sec >= 2) break;
    }
  }
  took_part = true;
  if (h->slow_thread != id) return;
  const timespec ts = {0, static_cast<long>(h->slow_micros) * 1000};
  nanosleep(&ts, nullptr);
}

void scheduler::slow_report() const {
  const engine_hooks* h = parts_.settings.hooks;
  if (h == nullptr || h->slow_report_micros == 0) return;
  const timespec ts = {0, static_cast<long>(h->slow_report_micros) * 1000};
  nanosleep(&ts, nullptr);
}

void scheduler::check_end() {
  if (finished()) return;
  const run_settings& s = parts_.settings;
  // Read in the order the parts publish them: the dealer's end before the units placed,
  // those before the tours placed and the jobs they made, the jobs before the reports their
  // tours opened.
  const bool dry = parts_.deal.dry();
  const uint64_t dealt = parts_.deal.dealt();
  const uint64_t placed = parts_.places.placed();
  const uint64_t tours = parts_.places.placed_tours();
  const bool met = s.limit != kNone && tours >= s.limit;
  const bool exhausted = dry && placed == dealt;
  if (!met && !exhausted) return;
  if (parts_.jobs.outstanding() != 0 || parts_.report.open()) return;
  const uint64_t last = s.last_report(std::min(tours, s.limit));
  if (last != kNone && parts_.report.printed().load(std::memory_order_acquire) <= last) return;
  met_.store(met, std::memory_order_release);
  finished_.store(true, std::memory_order_release);
  parts_.wake.signal();
}

// A chunk for unit u, or nullptr when there is none and u is not the oldest unit still
// walked: it is given up then and walked again later. The oldest, which every later unit
// waits for, does not wait: in one process its full chunks become hash jobs, and its thread
// does those and the other jobs and tasks there are until chunks come back.
chunk* scheduler::get_chunk(worker& w, unit& u, int id) {
  w.owner.play();
  while (w.spare.empty()) {
    // Short of chunks, the threads asleep give back those they keep.
    if (parts_.chunks.short_of()) parts_.wake.signal();
    chunk* got[kTakenChunks];
    if (u.number != parts_.places.placed()) {
      // Not the oldest unit: it takes what may be had, or is given up.
      const size_t n = parts_.chunks.take(got, kTakenChunks, false);
      if (n == 0) return nullptr;
      w.spare.assign(got, got + n);
      break;
    }
    // The oldest is counted as waiting, and the epoch read, before the pool is asked, so that
    // chunks given back after it had none wake this thread (give()).
    waiting_for_chunks_.fetch_add(1, std::memory_order_seq_cst);
    const uint64_t seen = parts_.wake.epoch();
    const size_t n = parts_.chunks.take(got, kTakenChunks, true);
    const bool over = n == 0 && finished();
    if (n == 0 && !over) {
      parts_.places.stream(u);
      help(w, id, seen);
    }
    waiting_for_chunks_.fetch_sub(1, std::memory_order_seq_cst);
    if (over) return nullptr;
    // Else the jobs it hashed meanwhile may have left chunks in w.spare.
    w.spare.insert(w.spare.end(), got, got + n);
  }
  chunk* c = w.spare.back();
  w.spare.pop_back();
  return c;
}

// Chunks back to the pool; a thread of the oldest unit that found it empty is woken for them,
// since chunks given back make no other work that would wake it.
void scheduler::give(chunk* const* c, size_t n) {
  if (n == 0) return;
  parts_.chunks.give(c, n);
  if (waiting_for_chunks_.load(std::memory_order_seq_cst) != 0) parts_.wake.signal();
}

// A task of the open report, or hash jobs (put back where w has no rooms): false if there was
// neither to take.
bool scheduler::report_or_hash(worker& w, bool& took_part, int id) {
  w.owner.play();
  reporting::task task;
  if (parts_.report.take(task)) {
    slow_report();
    took_work(took_part, id);
    parts_.report.run(task);
    check_end();
    return true;
  }
  unstick(w);
  if (!w.counts || w.stuck != kNone) return false;
  parts_.jobs.take(w.jobs, kTakenJobTours, [this](const hash_job& j) { return allowed(j); });
  if (w.jobs.empty()) return false;
  took_work(took_part, id);
  if (has_rooms(w)) hash(w);
  return true;
}

// What the thread of the oldest unit does while it waits for chunks: a task of the open
// report or hash jobs, else it sleeps until some part has made work or freed chunks.
void scheduler::help(worker& w, int id, uint64_t seen) {
  bool took_part = true;
  if (report_or_hash(w, took_part, id) || finished()) return;
  parts_.wake.sleep(seen);
}

bool scheduler::walk(worker& w, unit& u, tour_search& search, int id) {
  u.count = 0;
  u.streamed = 0;
  u.first = kNone;
  int32_t path[64];
  std::copy(u.path, u.path + u.depth, path);
  bool walkable = true;
  if (u.resumed) {
    walkable = search.resume(path, u.depth, parts_.settings.after);
  } else {
    search.start(path, u.depth);
  }
  u.per_chunk = chunk_tours(u.depth);
  while (walkable && search.next()) {
    if (u.count % u.per_chunk == 0) {
      // A run that is over counts no more: the unit is dropped.
      if (finished()) return false;
      // Nor are tours past the target: the unit's first tour comes after every tour placed
      // now, so no more of its tours than the target leaves them can be counted.
      if (parts_.settings.limit != kNone &&
          u.count + parts_.places.placed_tours() >= parts_.settings.limit)
        break;
      // A heavy unit that is the oldest is hashed as it is walked, a few chunks at a time.
      if (u.count / u.per_chunk >= u.streamed + kStreamedChunks) parts_.places.stream(u);
      chunk* c = get_chunk(w, u, id);
      if (c == nullptr) return false;
      u.chunks.push_back(c);
    }
    // Its squares after the unit's path, which every tour of the unit begins with.
    const int32_t* s = search.squares() + u.depth;
    uint8_t* to = u.at(u.count);
    for (int32_t i = 0; i < kTourSquares - u.depth; ++i) to[i] = static_cast<uint8_t>(s[i]);
    ++u.count;
  }
  return true;
}

void scheduler::walked(unit& u) {
  placement::placed_unit placed[kTakenUnits];
  const size_t n = parts_.places.walked(u, placed, kTakenUnits);
  for (size_t i = 0; i < n; ++i) parts_.deal.learn(placed[i].depth, placed[i].tours);
  const uint64_t tours = parts_.places.placed_tours();
  if (tours >= parts_.settings.limit) parts_.deal.stop();  // nothing after the target is counted
  parts_.wake.signal();
  parts_.output.tick(tours);
}

void scheduler::hash(worker& w) {
  w.owner.play();
  batch b;
  parts_.count.hash(w, w.jobs, parts_.report.printed(), b);
  parts_.report.queued(b);
  for (size_t n = 0; n < b.done; ++n) {
    w.spare.push_back(w.jobs[n].holder);
  }
  const size_t keep = parts_.chunks.short_of()       ? 0
                      : w.spare.size() > kKeptChunks ? kKeptChunks / 2
                                                     : w.spare.size();
  give(w.spare.data() + keep, w.spare.size() - keep);
  w.spare.resize(keep);
  for (size_t n = 0; n < b.done; ++n) {
    unit& u = *w.jobs[n].owner;
    if (u.jobs.fetch_sub(1, std::memory_order_acq_rel) == 1) parts_.places.release(u);
  }
  // A set is full and may not be applied yet: the rest waits for the report before it.
  if (b.done < w.jobs.size()) {
    hash_job rest[kTakenJobTours];
    size_t k = 0;
    for (size_t n = b.done; n < w.jobs.size(); ++n) {
      rest[k] = w.jobs[n];
      if (n == b.done) {
        rest[k].first += b.stop - rest[k].from;
        rest[k].from = b.stop;
      }
      ++k;
    }
    parts_.jobs.put_back(rest, k);
  }
  parts_.jobs.done(b.done);
  check_end();
  parts_.wake.signal();
}

// Hash jobs wait while their tours' interval is not yet in flight.
bool scheduler::allowed(const hash_job& j) const {
  const uint64_t last =
      parts_.settings.derivatives_before + kTourDerivatives * (j.first + (j.to - j.from));
  return parts_.settings.flight.may_hash(interval_of(last),
                                         parts_.report.printed().load(std::memory_order_acquire));
}

// Rooms for w before its first jobs. Without them its jobs go back, and it only walks and
// reports.
bool scheduler::has_rooms(worker& w) {
  w.owner.play();
  if (w.tried || parts_.count.make_rooms(w)) return true;
  parts_.jobs.put_back(w.jobs.data(), w.jobs.size());
  parts_.wake.signal();
  return false;
}

void scheduler::unstick(worker& w) {
  w.owner.play();
  const uint64_t printed = parts_.report.printed().load(std::memory_order_acquire);
  if (w.stuck != kNone && intervals_in_flight::may_apply(w.stuck, printed)) w.stuck = kNone;
}

bool scheduler::lend(int id) {
  if (finished()) return false;
  reporting::task task;
  if (parts_.report.take(task)) {
    slow_report();
    parts_.report.run(task);
    check_end();
    lent();
    return true;
  }
  worker& w = parts_.count.of(id);
  w.owner.play();  // this thread is the worker's
  unstick(w);
  if (!w.counts || w.stuck != kNone) return false;
  parts_.jobs.take(w.jobs, kLentTours, [this](const hash_job& j) { return allowed(j); });
  if (w.jobs.empty() || !has_rooms(w)) return false;
  hash(w);
  // It walks no units: the chunks its jobs freed all go back.
  give(w.spare.data(), w.spare.size());
  w.spare.clear();
  lent();
  return true;
}

void scheduler::lent() {
  if (parts_.settings.hooks != nullptr)
    parts_.settings.hooks->lent.fetch_add(1, std::memory_order_relaxed);
}

void scheduler::work(int id) {
  const run_settings& s = parts_.settings;
  worker& w = parts_.count.of(id);
  w.owner.play();  // this thread is the worker's
  // Everything a thread fills it maps itself, so that its pages are first touched where they
  // are used. Made when first needed: a short run starts threads that never walk or hash.
  std::optional<tour_cache> cache;
  std::optional<tour_search> search;
  bool took_part = false;
  if (s.hooks != nullptr && s.hooks->start_together) {
    entered_.fetch_add(1, std::memory_order_acq_rel);
    while (expected_.load(std::memory_order_acquire) < 0 ||
           entered_.load(std::memory_order_acquire) < expected_.load(std::memory_order_acquire)) {
      sched_yield();
    }
  }
  while (!finished()) {
    const uint64_t seen = parts_.wake.epoch();
    if (report_or_hash(w, took_part, id)) continue;
    w.units.resize(kTakenUnits);
    const size_t n = parts_.deal.deal(w.units.data(), kTakenUnits);
    if (n != 0) {
      took_work(took_part, id);
      if (!search) {
        cache.emplace(s.cache_budget);
        search.emplace(&*cache);
      }
      for (size_t i = 0; i < n; ++i) {
        unit& u = *w.units[i];
        if (walk(w, u, *search, id)) {
          walked(u);
        } else {
          // Those made hash jobs are the jobs' to give back.
          give(u.chunks.data() + u.streamed, u.chunks.size() - u.streamed);
          u.chunks.clear();
          if (!finished()) parts_.deal.give_back(u);
          parts_.wake.signal();
        }
      }
      check_end();
      continue;
    }
    check_end();
    if (finished()) break;
    if (parts_.chunks.short_of() && !w.spare.empty()) {
      give(w.spare.data(), w.spare.size());
      w.spare.clear();
      continue;
    }
    parts_.wake.sleep(seen);
  }
  if (took_part) took_part_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace hoppath
