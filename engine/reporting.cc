#include "engine/reporting.h"

#include <cstring>

#include "base/huge.h"
#include "collisions/dispatch.h"
#include "collisions/packed.h"
#include "engine/link.h"
#include "engine/output.h"
#include "engine/placement.h"
#include "engine/saver.h"
#include "engine/wakeup.h"
#include "hashing/added.h"

namespace hoppath {
namespace {

constexpr int kTaskBuckets = 4;
constexpr int kTasks = kBuckets / kTaskBuckets;
// Shipping tasks are larger: each posts one shipment, whose records the link codes together.
constexpr int kShipBuckets = 16;
constexpr int kShipTasks = kBuckets / kShipBuckets;
// A bucket with more keys than kGathered (engine/settings.h) is read from the sets.
constexpr int kGatherBuckets = 16;
constexpr int kGatherTasks = kBuckets / kGatherBuckets;
constexpr uint32_t kNotGathered = ~uint32_t{0};
constexpr size_t kGatheredBytes = sizeof(uint16_t) * 4 * kBuckets * kGathered;

}  // namespace

reporting::reporting(const run_settings& s, counting& count, placement& places, run_output& output,
                     wakeup& wake, fold_hook fold)
    : settings_(s),
      count_(count),
      places_(places),
      output_(output),
      wake_(wake),
      fold_(fold),
      printed_(s.first_interval),
      printed_now_(s.first_interval),
      rooms_(s.first_interval) {
  tasks_.play();  // no thread has started
  // Where the processor has a bit-sliced kernel the keys are gathered into bitmaps, else into
  // lists.
  if (s.gather && s.key_bits) kernel_ = best_key_bits();
  if (kernel_ != nullptr && bits_.make()) {
    for (int f = 0; f < 4; ++f) make_bit_offsets(s.hasher->offsets[f], offsets_[f]);
  } else {
    kernel_ = nullptr;
    gathered_ = s.gather ? static_cast<uint16_t*>(map_huge(kGatheredBytes)) : nullptr;
  }
  gather_ = gathered_ != nullptr || kernel_ != nullptr;
}

reporting::~reporting() {
  tasks_.play();  // every thread has left
  unmap_huge(gathered_, kGatheredBytes);
}

uint16_t* reporting::gathered(int f, int q) const {
  tasks_.play();
  return gathered_ + (size_t(f) * kBuckets + q) * kGathered;
}

void reporting::queued(const batch& b) {
  bool opened;
  {
    lock_guard lock(mu_);
    for (int k = 0; k < settings_.flight.count(); ++k) book_[k].sorted += b.counted[k];
    if (!b.before_moment->empty()) {
      const uint64_t in = settings_.interval_in(b.moment.number);
      named& closing = book_[settings_.flight.slot(in)].closing;
      named& opening = book_[settings_.flight.slot(in + 1)].opening;
      closing.insert(closing.end(), b.before_moment->begin(), b.before_moment->end());
      opening.insert(opening.end(), b.after_moment->begin(), b.after_moment->end());
    }
    if (b.holds) {
      const uint64_t in = settings_.interval_in(b.moment.number);
      book_[settings_.flight.slot(in)].held = b.moment;
      book_[settings_.flight.slot(in)].held_in = in;
    }
    const bool was = open_, rooms_were = rooms_open_;
    open_next();
    opened = (open_ && !was) || (rooms_open_ && !rooms_were);
  }
  if (opened) wake_.signal();
}

// Across processes: the next interval's rooms ship once every tour of it here is queued (its
// slot's sets hold it only once it is in flight).
void reporting::open_rooms() {
  if (!settings_.link->spread() || rooms_open_ || !settings_.flight.may_hash(rooms_, printed_))
    return;
  if (book_[settings_.flight.slot(rooms_)].sorted != places_.share(rooms_)) return;
  rooms_open_ = true;
  rooms_now_.store(true, std::memory_order_release);
  rooms_next_ = 0;
  rooms_done_ = 0;
}

void reporting::open_next() {
  open_report();
  open_rooms();
}

void reporting::open_report() {
  if (open_) return;
  const uint64_t m = printed_;
  const interval_book& book = book_[settings_.flight.slot(m)];
  if (book.sorted != (settings_.link->spread() ? places_.share(m) : settings_.needed(m))) return;
  tasks_.play();  // no task runs while no report is open
  reporting_ = m;
  named_ = book.closing;
  opening_due_ = !book.opening_applied;
  if (opening_due_) named_.insert(named_.end(), book.opening.begin(), book.opening.end());
  open_ = true;
  open_now_.store(true, std::memory_order_release);
  stage_ = gather_ ? kGather : kApply;
  next_task_ = 0;
  tasks_done_ = 0;
}

void reporting::poke() {
  bool opened;
  {
    lock_guard lock(mu_);
    const bool was = open_, rooms_were = rooms_open_;
    open_next();
    opened = (open_ && !was) || (rooms_open_ && !rooms_were);
  }
  if (opened) wake_.signal();
}

int reporting::tasks_of(stage_t stage) const {
  return stage == kGather || stage == kMerge ? kGatherTasks : kTasks;
}

// Across processes the rooms first: other processes' reports wait for them, and the link
// carries them while this process's report applies and scans. Then what arrived, which this
// process's report waits for.
bool reporting::take(task& t) {
  const bool any = open();
  if (any && rooms_now_.load(std::memory_order_acquire)) {
    lock_guard lock(mu_);
    if (rooms_open_ && rooms_next_ != kShipTasks) {
      t.stage = kRooms;
      t.number = rooms_next_++;
      t.interval = rooms_;
      return true;
    }
  }
  if (settings_.link->has_work()) {
    t.stage = kReceived;
    return true;
  }
  if (!any) return false;
  lock_guard lock(mu_);
  // This process's buckets wait for what the others ship of the interval.
  if (open_ && next_task_ != tasks_of(stage_) &&
      !((stage_ == kMerge || stage_ == kApply) && !settings_.link->arrived(printed_))) {
    t.stage = stage_;
    t.number = next_task_++;
    t.interval = printed_;
    return true;
  }
  return false;
}

void reporting::run(const task& t) {
  if (t.stage == kReceived) {
    settings_.link->work();
    return;
  }
  if (t.stage == kRooms) {
    ship_rooms(t.number, t.interval);
    named closing, opening;
    {
      lock_guard lock(mu_);
      if (++rooms_done_ != kShipTasks) return;
      const interval_book& book = book_[settings_.flight.slot(rooms_)];
      closing = book.closing;
      opening = book.opening;
    }
    // The interval's last increments, and that it is shipped, at once: the others apply it
    // as soon as they have this, even before the report before it is printed here.
    ship_named(t.interval, closing, false);
    ship_named(t.interval, opening, true);
    settings_.link->shipped(t.interval);
    {
      lock_guard lock(mu_);
      rooms_open_ = false;
      rooms_now_.store(false, std::memory_order_release);
      ++rooms_;
      open_rooms();
    }
    wake_.signal();
    return;
  }
  if (t.stage == kGather) {
    gather(t.number);
  } else if (t.stage == kMerge) {
    merge(t.number);
  } else {
    apply_and_scan(t.number);
  }
  bool last = false, next_stage = false;
  {
    lock_guard lock(mu_);
    if (++tasks_done_ == tasks_of(t.stage)) {
      if (t.stage != kApply) {
        stage_ = t.stage == kGather && settings_.link->spread() ? kMerge : kApply;
        next_task_ = 0;
        tasks_done_ = 0;
        next_stage = true;
      } else {
        last = true;
      }
    }
  }
  if (next_stage) wake_.signal();
  if (last) finish();
}

// Across processes: what the sets of interval m hold for the buckets [kShipBuckets * task, ...)
// that other processes own, and the CRC keys of those key buckets that reach other processes.
// Each bucket's room goes as one, every thread's offsets together: the link codes a room in
// fewer bits an offset the more of them it holds. No tour of m is hashed any more, and the
// sets' owners leave them alone until the report of m is printed: they are the task's.
void reporting::ship_rooms(int task, uint64_t m) {
  const int p = settings_.flight.slot(m);
  process_link& link = *settings_.link;
  shipment out;
  std::vector<uint16_t>& room = out.room;
  for (int b = task * kShipBuckets; b < (task + 1) * kShipBuckets; ++b) {
    for (int d = 0; d < settings_.directs && !link.owns(b); ++d) {
      room.clear();
      for (int t = 0; t < settings_.threads; ++t) {
        worker& w = count_.of(t);
        w.owner.play();
        if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
        room_set& set = w.sets[p];
        const uint32_t n = set.direct_in(d, b);
        if (n == 0) continue;
        room.resize(room.size() + n);
        set.take_direct(d, b, room.data() + room.size() - n);
      }
      if (!room.empty())
        link.ship_direct(out, m, d, b, room.data(), static_cast<uint32_t>(room.size()));
    }
    for (int f = 0; f < 4; ++f) {
      room.clear();
      for (int t = 0; t < settings_.threads; ++t) {
        worker& w = count_.of(t);
        w.owner.play();
        if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
        const room_set& set = w.sets[p];
        room.insert(room.end(), set.keys_of(f, b), set.keys_of(f, b) + set.keys_in(f, b));
      }
      if (!room.empty())
        link.ship_keys(out, m, f, b, room.data(), static_cast<uint32_t>(room.size()));
    }
  }
  link.post(out);
}

// The split tours' increments of interval m for other processes' buckets: `opening`, those of
// the tour that holds the moment before m past it, which a checkpoint saved there applies.
void reporting::ship_named(uint64_t m, const named& list, bool opening) {
  if (list.empty()) return;
  process_link& link = *settings_.link;
  shipment out;
  for (int b = 0; b < kBuckets; ++b) {
    if (link.owns(b)) continue;
    named mine;
    for (uint64_t e : list) {
      if (int(static_cast<uint32_t>(e) >> kBucketBits) == b) mine.push_back(e);
    }
    if (!mine.empty())
      link.ship_named(out, m, b, mine.data(), static_cast<uint32_t>(mine.size()), opening);
  }
  link.post(out);
}

// The CRC keys of source buckets [kGatherBuckets * task, ...) from every set of the interval,
// one run or one bitmap a bucket.
void reporting::gather(int task) {
  tasks_.play();
  const uint64_t m = reporting_;
  const int p = settings_.flight.slot(m);
  for (int q = task * kGatherBuckets; q < (task + 1) * kGatherBuckets; ++q) {
    for (int f = 0; f < 4; ++f) {
      uint32_t n = 0;
      for (int t = 0; t < settings_.threads; ++t) {
        worker& w = count_.of(t);
        w.owner.play();  // the interval is complete: its sets are the report's
        if (w.interval[p].load(std::memory_order_relaxed) == m) n += w.sets[p].keys_in(f, q);
      }
      if (n > settings_.gather_limit) {
        gathered_n_[f][q] = kNotGathered;
        // Nothing of an earlier interval may stay in the group's bitmap.
        if (kernel_ != nullptr) bits_.clear(f, q);
        continue;
      }
      gathered_n_[f][q] = n;
      if (kernel_ != nullptr) {
        gather_bits(f, q);
        continue;
      }
      uint16_t* to = gathered(f, q);
      for (int t = 0; t < settings_.threads; ++t) {
        worker& w = count_.of(t);
        w.owner.play();
        if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
        const uint32_t k = w.sets[p].keys_in(f, q);
        std::memcpy(to, w.sets[p].keys_of(f, q), sizeof(uint16_t) * k);
        to += k;
      }
    }
  }
}

void reporting::gather_bits(int f, int q) {
  tasks_.play();
  const int p = settings_.flight.slot(reporting_);
  bits_.clear(f, q);
  for (int t = 0; t < settings_.threads; ++t) {
    worker& w = count_.of(t);
    w.owner.play();
    if (w.interval[p].load(std::memory_order_relaxed) != reporting_) continue;
    if (!bits_.add(f, q, w.sets[p].keys_of(f, q), w.sets[p].keys_in(f, q))) {
      gathered_n_[f][q] = kNotGathered;
      return;
    }
  }
}

// Across processes: the keys other processes shipped of groups [kGatherBuckets * task, ...),
// added to the groups' runs or bitmaps where they fit. A group they do not fit is not gathered
// at all: its keys are read from the sets, and those received from the link.
void reporting::merge(int task) {
  tasks_.play();
  const uint64_t m = reporting_;
  const process_link& link = *settings_.link;
  for (int q = task * kGatherBuckets; q < (task + 1) * kGatherBuckets; ++q) {
    for (int f = 0; f < 4; ++f) {
      merged_[f][q] = false;
      const uint32_t had = gathered_n_[f][q];
      if (had == kNotGathered) continue;
      const uint16_t* keys = nullptr;
      const uint32_t n = link.received_keys(m, f, q, &keys);
      if (n == 0) {
        merged_[f][q] = true;
        continue;
      }
      if (had + n > settings_.gather_limit) {
        gathered_n_[f][q] = kNotGathered;
        if (kernel_ != nullptr) bits_.clear(f, q);
        continue;
      }
      if (kernel_ != nullptr && !bits_.add(f, q, keys, n)) {
        gathered_n_[f][q] = kNotGathered;
        continue;
      }
      if (kernel_ == nullptr) std::memcpy(gathered(f, q) + had, keys, sizeof(uint16_t) * n);
      gathered_n_[f][q] = had + n;
      merged_[f][q] = true;
    }
  }
}

// Buckets [kTaskBuckets * task, ...) of every table: what the interval's sets still hold,
// then a scan of each. A bucket a thread holds, applying its own full set, is left for later.
void reporting::apply_and_scan(int task) {
  count_.each_bucket(task * kTaskBuckets, (task + 1) * kTaskBuckets,
                     [this](int b) { apply_and_scan_bucket(b); });
}

void reporting::apply_and_scan_bucket(int b) {
  table_set& tables = *settings_.tables;
  tasks_.play();
  const uint64_t m = reporting_;
  const int p = settings_.flight.slot(m);
  const bool gathered_any = gather_;
  for (int t = 0; t < settings_.threads; ++t) {
    worker& w = count_.of(t);
    w.owner.play();
    if (w.interval[p].load(std::memory_order_relaxed) != m) continue;
    for (int d = 0; d < settings_.directs; ++d) {
      w.sets[p].apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
    }
    for (int f = 0; f < 4; ++f) {
      // The passes over the keys this bucket could not gather.
      const uint32_t* o = settings_.hasher->offsets[f];
      for (int i = 0; i < kTourSquares; ++i) {
        const int q = b ^ static_cast<int>(o[i] >> kBucketBits);
        if (gathered_any && gathered_n_[f][q] != kNotGathered) continue;
        add_offsets(tables[f + 1], uint32_t(b) << kBucketBits, w.sets[p].keys_of(f, q),
                    w.sets[p].keys_in(f, q), static_cast<uint16_t>(o[i]));
      }
    }
  }
  for (int f = 0; kernel_ != nullptr && f < 4; ++f) {
    bits_.apply(kernel_, f, offsets_[f], tables[f + 1], b);
  }
  for (int f = 0; gathered_any && kernel_ == nullptr && f < 4; ++f) {
    const uint32_t* o = settings_.hasher->offsets[f];
    for (int i = 0; i < kTourSquares; ++i) {
      const int q = b ^ static_cast<int>(o[i] >> kBucketBits);
      const uint32_t n = gathered_n_[f][q];
      if (n == kNotGathered) continue;
      if (i + 1 < kTourSquares) {
        // The next pass's keys on their way while this one runs.
        const int next = b ^ static_cast<int>(o[i + 1] >> kBucketBits);
        const uint32_t ahead = gathered_n_[f][next];
        const char* at = reinterpret_cast<const char*>(gathered(f, next));
        if (ahead != kNotGathered) {
          for (uint32_t byte = 0; byte < 2 * ahead; byte += 64) __builtin_prefetch(at + byte);
        }
      }
      add_offsets(tables[f + 1], uint32_t(b) << kBucketBits, gathered(f, q), n,
                  static_cast<uint16_t>(o[i]));
    }
  }
  counting::apply_named(tables, named_, b);
  apply_received(m, b);
  for (int f = 0; f < tables.in_use; ++f) {
    parts_[f][b] = scan_packed(tables[f], b, b + 1, tables[f].max_collisions, tables.count_pairs);
  }
}

// What the other processes shipped of interval m for bucket b, which the caller holds.
void reporting::apply_received(uint64_t m, int b) const {
  table_set& tables = *settings_.tables;
  tasks_.play();
  const process_link& link = *settings_.link;
  const uint32_t first = uint32_t(b) << kBucketBits;
  const uint16_t* at = nullptr;
  for (int d = 0; d < settings_.directs; ++d) {
    const uint32_t n = link.received_direct(m, d, b, &at);
    if (n != 0) add_offsets(tables[d == 0 ? 0 : kFunctions + d - 1], first, at, n, 0);
  }
  for (int f = 0; f < 4; ++f) {
    const uint32_t* o = settings_.hasher->offsets[f];
    for (int i = 0; i < kTourSquares; ++i) {
      const int q = b ^ static_cast<int>(o[i] >> kBucketBits);
      if (gather_ && merged_[f][q]) continue;  // in the group's run or bitmap
      const uint32_t n = link.received_keys(m, f, q, &at);
      if (n != 0) add_offsets(tables[f + 1], first, at, n, static_cast<uint16_t>(o[i]));
    }
  }
  counting::apply_named(tables, link.received_named(m), b);
  if (opening_due_) counting::apply_named(tables, link.received_opening(m), b);
}

// Every task is done: the block, a checkpoint if one is due, and the interval's sets free.
void reporting::finish() {
  table_set& tables = *settings_.tables;
  tasks_.play();
  const uint64_t m = reporting_;
  const int p = settings_.flight.slot(m);
  scan_part whole[kMaxFunctions];
  // This process's buckets: all of them, or its stretch of a run across processes.
  const int lo = settings_.link->lo(), hi = settings_.link->hi();
  settings_.link->applied(m);
  for (int f = 0; f < tables.in_use; ++f) whole[f] = merge_parts(parts_[f] + lo, hi - lo);
  if (fold_) fold_(whole, tables.in_use);
  for (int f = 0; f < tables.in_use; ++f) fold_parts(tables[f], &whole[f], 1);
  output_.report(report_count(m));
  // Across processes every process has reached this moment once the fold is done: each saves
  // its share (its buckets) here, and process 0 the output and the counters.
  if (settings_.saves != nullptr) save(m);
  {
    lock_guard lock(mu_);
    interval_book& book = book_[p];
    book.sorted = 0;
    book.opening.clear();
    book.closing.clear();
    book.opening_applied = false;
    open_ = false;
    open_now_.store(false, std::memory_order_release);
    printed_ = m + 1;
    printed_now_.store(m + 1, std::memory_order_release);
    if (settings_.link->spread()) places_.forget_shares(m + 1);
    open_next();
  }
  wake_.signal();
}

// A checkpoint ends at a tour: the rest of the tour that holds the moment goes in first. No
// other thread touches the tables until this report is printed. Across processes only the one
// that walked the tour knows it; the link hands it round.
void reporting::save(uint64_t m) {
  table_set& tables = *settings_.tables;
  tasks_.play();
  const int p = settings_.flight.slot(m), next = settings_.flight.slot(m + 1);
  // The moment of report m is a derivative of tour (m + 1) * kToursPerReport, from 1.
  if (!settings_.saves->due((m + 1) * kToursPerReport, settings_.target)) return;
  named rest;
  moment_tour moment;
  bool held;
  {
    lock_guard lock(mu_);
    held = book_[p].held_in == m;
    if (held) rest = book_[next].opening;
    book_[next].opening_applied = true;
    moment = book_[p].held;
  }
  settings_.link->share_moment(held, moment, rest);
  for (uint64_t e : rest) bump(tables[e >> 32], static_cast<uint32_t>(e));
  settings_.saves->after_report(
      moment.squares, settings_.tours_before + moment.number + 1,
      settings_.derivatives_before + kTourDerivatives * (moment.number + 1), settings_.target);
}

// Every job is done and no one touches the tables but this thread.
void reporting::settle() {
  table_set& tables = *settings_.tables;
  lock_guard lock(mu_);
  for (int p = 0; p < settings_.flight.count(); ++p) {
    for (int t = 0; t < settings_.threads; ++t) {
      worker& w = count_.of(t);
      w.owner.play();
      const uint64_t m = w.interval[p].load(std::memory_order_relaxed);
      if (m == kNone || m < printed_) continue;
      for (int b = 0; b < kBuckets; ++b) {
        for (int d = 0; d < settings_.directs; ++d) {
          w.sets[p].apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
        }
        for (int f = 0; f < 4; ++f) {
          w.sets[p].apply_keys(f, tables[f + 1], b, settings_.hasher->offsets[f]);
        }
      }
      w.sets[p].clear_keys();
    }
    for (int b = 0; b < kBuckets; ++b) {
      counting::apply_named(tables, book_[p].closing, b);
      if (!book_[p].opening_applied) counting::apply_named(tables, book_[p].opening, b);
    }
  }
}

}  // namespace hoppath
