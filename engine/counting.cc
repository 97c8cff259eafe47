/*
 * Hashes jobs of tours into a thread's own room sets, one per report interval in flight, and
 * empties a full set into the shared tables one locked bucket at a time. hash finds each tour's
 * interval, calls drain when that interval's set is full, and stops short if the report before it
 * is still to be printed. drain ships what other processes own, then applies the rest. A tour that
 * straddles a report moment bypasses the sets: its increments go into two lists, which apply_named
 * can add bucket by bucket.
 */
#include "engine/counting.h"

#include <cstring>

#include "collisions/packed.h"
#include "engine/link.h"
#include "engine/output.h"
#include "engine/testing.h"
#include "hashing/added.h"

namespace hoppath {

counting::counting(const run_settings& s, run_output& output)
    : settings_(s), output_(output), workers_(new worker[kMaxThreads]) {
  for (int t = 0; t < s.threads; ++t) {
    worker& w = workers_[t];
    w.owner.play();  // no thread has started
    // A fresh set must match no interval, so that its first tour stores the real one.
    for (auto& i : w.interval) i = kNone;
    w.spare.reserve(128 + 512);
    w.jobs.reserve(1024);
    w.units.reserve(64);
    w.before_moment.reserve(kTourSquares * kMaxFunctions);
    w.after_moment.reserve(kTourSquares * kMaxFunctions);
  }
}

// Rooms fail only under an address-space limit tighter than the run's sizes foresaw.
bool counting::make_rooms(worker& w) {
  w.owner.play();
  w.tried = true;
  w.counts = false;
  // Up to seven tries, each halving both sizes, the last at 1/64 of them. One set refused starts
  // all of them over, so that w's sets end up alike in size.
  for (int shrink = 0; shrink <= 6 && !w.counts; ++shrink) {
    w.counts = true;
    for (int k = 0; k < settings_.flight.count() && w.counts; ++k)
      w.counts =
          w.sets[k].make(settings_.directs, settings_.room >> shrink, settings_.key_room >> shrink);
  }
  return w.counts;
}

void counting::apply(worker& w, room_set& s, int b, bool keys) {
  table_set& tables = *settings_.tables;
  // Direct room 0 feeds table 0 and room d the added table kFunctions + d - 1; the four tables
  // between are reached through keys.
  for (int d = 0; d < settings_.directs; ++d)
    s.apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
  if (keys) {
    for (int f = 0; f < 4; ++f) s.apply_keys(f, tables[f + 1], b, settings_.hasher->offsets[f]);
  }
  (void)w;  // named for the annotation: s is one of w's sets
}

// Applies w's set of `interval` now, if that interval's increments may reach the tables: once
// the report before it is printed. Buckets others hold are left for later.
bool counting::drain(worker& w, uint64_t interval, const std::atomic<uint64_t>& printed) {
  w.owner.play();
  if (!intervals_in_flight::may_apply(interval, printed.load(std::memory_order_acquire)))
    return false;
  room_set& s = w.sets[settings_.flight.slot(interval)];
  // Read once, so that shipping, applying and clearing agree; keys short of full stay in the set.
  const bool keys = s.keys_full();
  ship(w, s, interval, keys);
  each_bucket(0, kBuckets, [&](int b) {
    w.owner.play();
    apply(w, s, b, keys);
  });
  s.direct_applied();
  if (keys) s.clear_keys();
  return true;
}

// The rooms of other processes' buckets, and the keys, to their owners: none in one process.
void counting::ship(worker& w, room_set& s, uint64_t interval, bool keys) {
  process_link& link = *settings_.link;
  shipment& out = w.out;
  for (int b = 0; b < kBuckets; ++b) {
    if (!link.owns(b)) {
      for (int d = 0; d < settings_.directs; ++d) {
        const uint32_t n = s.direct_in(d, b);
        if (n == 0) continue;
        out.room.resize(n);
        s.take_direct(d, b, out.room.data());
        link.ship_direct(out, interval, d, b, out.room.data(), n);
      }
    }
    // Sent even from buckets this process owns: a key stands for a whole tour, and key ^ offset
    // can land in another process's bucket.
    for (int f = 0; keys && f < 4; ++f) {
      if (s.keys_in(f, b) != 0)
        link.ship_keys(out, interval, f, b, s.keys_of(f, b), s.keys_in(f, b));
    }
  }
  link.post(out);
}

void counting::hash(worker& w, const std::vector<hash_job>& jobs,
                    const std::atomic<uint64_t>& printed, batch& out) {
  w.owner.play();
  const uint64_t printed_then = printed.load(std::memory_order_acquire);
  uint64_t top = printed_then;  // the latest interval hashed into
  std::fill(out.counted, out.counted + intervals_in_flight::kMost, 0);
  named& before_moment = w.before_moment;
  named& after_moment = w.after_moment;
  before_moment.clear();
  after_moment.clear();
  // These point into w's own lists, so they hold only until w's next batch.
  out.before_moment = &before_moment;
  out.after_moment = &after_moment;
  out.holds = false;
  out.stop = 0;
  const tour_hasher& h = *settings_.hasher;
  size_t done = 0;
  for (; done < jobs.size(); ++done) {
    const hash_job& j = jobs[done];
    uint32_t t = j.from;
    for (; t < j.to; ++t) {
      const uint64_t number = j.first + (t - j.from);
      const uint64_t before = settings_.derivatives_before + kTourDerivatives * number;
      int32_t sq[kTourSquares];
      j.squares(t, sq);
      // Derivatives count from 1: with 64 a tour and none before the run, tour 2 holds 129 to 192.
      const uint64_t in = interval_of(before + 1), last = interval_of(before + kTourDerivatives);
      top = std::max(top, last);
      const int k = settings_.flight.slot(in);
      room_set& set = w.sets[k];
      // Only a tour whole in one interval needs room in a set; a split one can't get stuck here.
      if (in == last) {
        if (w.interval[k].load(std::memory_order_relaxed) != in) {
          // The set held an interval of the same slot before this one, whose report is
          // printed: what is left in it are its keys, already applied.
          set.clear_keys();
          set.direct_applied();
          w.interval[k].store(in, std::memory_order_relaxed);
        }
        // Checked before the tour is sorted in, so a tour goes in whole or not at all and can be
        // hashed again from t.
        if ((set.direct_full() || set.keys_full()) && !drain(w, in, printed)) {
          w.stuck = in;
          break;
        }
      }
      if (number == 0 && settings_.print_first) output_.first_tour(sq);
      uint32_t slots[kMaxFunctions][kTourSquares], keys[4];
      h.keys(h, sq, slots[0], keys, slots + 1);
      if (in == last) {
        set.sort(slots, keys);
        out.counted[k] += kTourDerivatives;
      } else {
        // Split at the moment: `due` derivatives before it, the rest after.
        const uint64_t due = report_count(in) - before;
        // With report_count(in) 1000 and before 960, due is 40: derivatives 0 to 39 go before the
        // moment, the other 24 after.
        for (int i = 0; i < kTourSquares; ++i) {
          named& to = uint64_t(i) < due ? before_moment : after_moment;
          for (int f = 0; f < settings_.tables->in_use; ++f) {
            const uint32_t slot = f == 0           ? slots[0][i]
                                  : f < kFunctions ? keys[f - 1] ^ h.offsets[f - 1][i]
                                                   : slots[f - kFunctions + 1][i];
            to.push_back(uint64_t(f) << 32 | slot);
          }
        }
        out.counted[k] += due;
        out.counted[settings_.flight.slot(last)] += kTourDerivatives - due;
      }
      // Wider than in != last: a tour that ends exactly on the moment also holds it, though it
      // isn't split.
      if (interval_of(before + 1) != interval_of(before + kTourDerivatives + 1)) {
        out.holds = true;
        std::memcpy(out.moment.squares, sq, sizeof sq);
        out.moment.number = number;
      }
    }
    // The job cut short isn't counted in done, so jobs[done] is the one to resume at stop.
    if (t < j.to) {
      out.stop = t;
      break;
    }
  }
  out.done = done;
  room_set::publish();
  if (settings_.hooks != nullptr) {
    std::atomic<uint64_t>& most = settings_.hooks->in_flight;
    const uint64_t now = top - printed_then + 1;
    // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
    // the stored value is at least now.
    for (uint64_t seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
    }
  }
}

// Takes no lock, so the caller must hold bucket b; the whole list is scanned for each bucket.
void counting::apply_named(table_set& tables, const named& list, int b) {
  for (uint64_t e : list) {
    const uint32_t slot = static_cast<uint32_t>(e);
    if (int(slot >> kBucketBits) == b) bump(tables[e >> 32], slot);
  }
}

}  // namespace hoppath
