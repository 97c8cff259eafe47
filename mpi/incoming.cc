// What a rank receives (mpi/link.h): every record checked as it is read, the records of rooms
// decoded by the engine's threads, and what other ranks ship for its buckets kept until the
// report's tasks have applied it.
#include <algorithm>
#include <cstring>

#include "collisions/slot_table.h"
#include "engine/dealer.h"
#include "engine/output.h"
#include "engine/placement.h"
#include "engine/reporting.h"
#include "engine/wakeup.h"
#include "mpi/fail.h"
#include "mpi/link.h"

namespace hoppath {

// Read by a report's tasks once every rank's part of m has arrived.
uint32_t mpi_link::received_direct(uint64_t m, int d, int b, const uint16_t** offsets) const {
  const std::vector<uint16_t>& v = kept_[flight_.slot(m)].direct[size_t(d) * kBuckets + b];
  *offsets = v.data();
  return static_cast<uint32_t>(v.size());
}

uint32_t mpi_link::received_keys(uint64_t m, int f, int q, const uint16_t** keys) const {
  const std::vector<uint16_t>& v = kept_[flight_.slot(m)].keys[f][q];
  *keys = v.data();
  return static_cast<uint32_t>(v.size());
}

const std::vector<uint64_t>& mpi_link::received_named(uint64_t m) const {
  return kept_[flight_.slot(m)].named;
}

const std::vector<uint64_t>& mpi_link::received_opening(uint64_t m) const {
  return kept_[flight_.slot(m)].opening;
}

void mpi_link::applied(uint64_t m) {
  lock_guard lock(fold_mu_);
  applied_ = std::max(applied_, m + 1);
}

// The intervals applied since: what was kept of them goes.
void mpi_link::drop_applied() {
  thread_.play();
  uint64_t upto;
  {
    lock_guard lock(fold_mu_);
    upto = applied_;
  }
  for (; done_ < upto; ++done_) {
    kept& k = kept_[flight_.slot(done_)];
    if (k.interval != done_) continue;
    for (auto& v : k.direct) v.clear();
    for (auto& f : k.keys) {
      for (auto& v : f) v.clear();
    }
    k.named.clear();
    k.opening.clear();
    std::fill(k.shipped.begin(), k.shipped.end(), 0);
    k.ranks_shipped = 0;
    k.interval = kNoInterval;
    arrived_[flight_.slot(done_)].store(kNoInterval, std::memory_order_release);
  }
}

bool mpi_link::receive(bool discard) {
  thread_.play();
  bool any = false;
  while (true) {
    int flag = 0;
    MPI_Status st;
    mpi_check(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st), "MPI_Iprobe");
    if (!flag) return any;
    any = true;
    int n = 0;
    mpi_check(MPI_Get_count(&st, MPI_UINT32_T, &n), "MPI_Get_count");
    if (n == MPI_UNDEFINED || n < 0) malformed(st.MPI_SOURCE, "a message not of whole words");
    if (discard) {
      in_.resize(size_t(n));
      mpi_check(MPI_Recv(in_.data(), n, MPI_UINT32_T, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE),
                "MPI_Recv");
      continue;
    }
    message* in = nullptr;
    {
      lock_guard lock(decode_mu_);
      if (free_.empty()) {
        messages_.push_back(std::make_unique<message>());
        free_.push_back(messages_.back().get());
      }
      in = free_.back();
      free_.pop_back();
    }
    in->words.resize(size_t(n));
    in->holds.store(1, std::memory_order_relaxed);  // the link's own, while it reads
    mpi_check(MPI_Recv(in->words.data(), n, MPI_UINT32_T, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD,
                       MPI_STATUS_IGNORE),
              "MPI_Recv");
    on_message(st.MPI_SOURCE, in);
  }
}

void mpi_link::on_message(int from, message* in) {
  const uint32_t* w = in->words.data();
  const size_t n = in->words.size();
  size_t at = 0;
  while (at < n) {
    record r;
    const char* why = "";
    const size_t begun = at;
    if (!read(w, n, &at, &r, &why)) malformed(from, why);
    on_record(from, r, in, begun);
  }
  release(in);
  after_news();
}

void mpi_link::release(message* in) {
  if (in->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  lock_guard lock(decode_mu_);
  free_.push_back(in);
}

// One less record to decode, or rank to say shipped, of interval m: the last makes it arrive.
void mpi_link::one_less(uint64_t m) {
  const int p = flight_.slot(m);
  if (left_[p].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  arrived_[p].store(m, std::memory_order_release);
  after_news();
}

bool mpi_link::work() {
  coded_rooms c;
  {
    lock_guard lock(decode_mu_);
    if (coded_.empty()) return false;
    c = coded_.front();
    coded_.pop_front();
    undecoded_.fetch_sub(1, std::memory_order_acq_rel);
  }
  decode(c);
  return true;
}

// A record of rooms, read again where the link's thread read it, decoded onto what is kept of
// its buckets. Malformed, it is left for the link's thread to fail on, and its interval never
// arrives.
void mpi_link::decode(const coded_rooms& c) {
  const uint32_t* w = c.in->words.data();
  size_t at = c.at;
  record r;
  const char* why = "";
  read(w, c.in->words.size(), &at, &r, &why);  // read once already
  const uint64_t m = r.interval;
  kept& k = kept_[flight_.slot(m)];
  thread_local std::vector<uint16_t> room;
  std::vector<uint16_t>* to = nullptr;
  int stripe = 0;
  // A room's values are decoded into `room`, and go onto what is kept of their bucket once the
  // next room is begun, or the record ends: under its stripe's lock, taken only as long.
  auto flush = [&] {
    if (to != nullptr && !room.empty()) {
      lock_guard lock(stripes_[stripe]);
      to->insert(to->end(), room.begin(), room.end());
    }
    room.clear();
    to = nullptr;
  };
  const bool read = read_rooms(
      r,
      [&](int b, const char** refused) -> std::vector<uint16_t>* {
        flush();
        if (r.kind == kDirect) {
          if (!owns(b)) {
            *refused = "offsets for another bucket";
            return nullptr;
          }
          to = &k.direct[size_t(r.table) * kBuckets + b];
          stripe = b % kStripes;
          return &room;
        }
        for (int i = owners_.reach[r.table][b]; i < owners_.reach_end[r.table][b]; ++i) {
          if (owners_.reached[i] == rank()) {
            to = &k.keys[r.table][b];
            stripe = (b + 1 + int(r.table)) % kStripes;
            return &room;
          }
        }
        *refused = "keys that reach no bucket of this rank";
        return nullptr;
      },
      &why);
  if (!read) {
    to = nullptr;
    room.clear();
    lock_guard lock(decode_mu_);
    if (bad_why_ == nullptr) {
      bad_from_ = c.from;
      bad_why_ = why;
    }
    bad_.store(true, std::memory_order_release);
    return;
  }
  flush();
  release(c.in);
  one_less(m);
}

// For the link's thread: a record a decoder found malformed ends the job.
void mpi_link::check_decoded() {
  if (!bad_.load(std::memory_order_acquire)) return;
  int from;
  const char* why;
  {
    lock_guard lock(decode_mu_);
    from = bad_from_;
    why = bad_why_;
  }
  malformed(from, why);
}

void mpi_link::after_news() {
  parts_->report.poke();
  parts_->wake.signal();
}

void mpi_link::on_record(int from, const record& r, message* in, size_t at) {
  thread_.play();
  switch (r.kind) {
    case kDirect:
    case kKeys:
    case kNamed:
    case kOpening:
    case kShipped:
      on_increments(from, r, in, at);
      return;
    case kAsk:
    case kWalked:
    case kFirstTour: {
      if (rank() != 0 || from == 0) malformed(from, "a record for rank 0 elsewhere");
      if (r.kind == kAsk) {
        central_->deal(from, std::min<uint32_t>(r.count, 4096));
      } else if (r.kind == kWalked) {
        if (!central_->walked(from, r.unit, r.tours))
          malformed(from, "a unit it does not hold walked");
      } else {
        if (first_seen_) malformed(from, "a second first tour");
        first_seen_ = true;
        int32_t squares[kTourSquares];
        for (int k = 0; k < kTourSquares; ++k) squares[k] = r.byte(k);
        parts_->output.first_tour(squares);
      }
      return;
    }
    case kUnit: {
      if (rank() == 0 || from != 0) malformed(from, "a unit from a rank other than 0");
      uint8_t path[kTourSquares];
      for (uint32_t k = 0; k < r.count; ++k) path[k] = r.byte(k);
      if (!remote_.add(r.unit, r.expected, path, static_cast<int32_t>(r.count), r.resumed)) {
        malformed(from, "a unit dealt twice or out of order");
      }
      if (asked_ > 0) --asked_;
      return;
    }
    case kPlace:
    case kFrontier: {
      if (rank() == 0 || from != 0) malformed(from, "a frontier from a rank other than 0");
      if (r.frontier < frontier_ || (r.kind == kPlace && r.first > r.frontier)) {
        malformed(from, "a frontier that goes back");
      }
      frontier_ = r.frontier;
      if (r.kind == kPlace) {
        uint64_t number = 0;
        if (!remote_.placed(r.unit, &number)) malformed(from, "a place for a unit not walked here");
        parts_->places.place(number, r.first, r.frontier);
      } else {
        parts_->places.advance(r.frontier);
        if (r.final) remote_.end();
      }
      if (r.frontier >= parts_->settings.limit) parts_->deal.stop();
      return;
    }
    case kKinds:
      break;
  }
  malformed(from, "an unknown kind");
}

// Increments for this rank's buckets, of an interval in flight: from the one it reports next.
void mpi_link::on_increments(int from, const record& r, message* in, size_t at) {
  thread_.play();
  drop_applied();
  const uint64_t m = r.interval;
  if (from == rank()) malformed(from, "increments to itself");
  if (m < done_ || !flight_.may_hash(m, done_))
    malformed(from, "increments of an interval not open");
  const int p = flight_.slot(m);
  kept& k = kept_[p];
  if (k.interval != m) {
    // The first of m here: every other rank has still to say it is shipped.
    k.interval = m;
    left_[p].store(ranks() - 1, std::memory_order_release);
  }
  if (k.shipped[from]) malformed(from, "increments after the end of their interval");
  switch (r.kind) {
    case kDirect:
    case kKeys: {
      if (r.kind == kDirect && int(r.table) >= directs_)
        malformed(from, "offsets for another table");
      // Counted before this rank's "shipped" is read, which comes after it on its channel.
      left_[p].fetch_add(1, std::memory_order_acq_rel);
      in->holds.fetch_add(1, std::memory_order_acq_rel);
      lock_guard lock(decode_mu_);
      coded_.push_back({in, at, from});
      undecoded_.fetch_add(1, std::memory_order_acq_rel);
      return;
    }
    case kNamed:
    case kOpening:
      for (uint32_t e = 0; e < r.count; ++e) {
        const uint64_t named = uint64_t{r.data[2 * e]} | uint64_t{r.data[2 * e + 1]} << 32;
        const uint64_t table = named >> 32;
        const uint32_t slot = static_cast<uint32_t>(named);
        if (table >= uint64_t(parts_->settings.tables->in_use) || slot >= kSlots ||
            !owns(int(slot >> kBucketBits)))
          malformed(from, "an increment for another table or bucket");
        (r.kind == kOpening ? k.opening : k.named).push_back(named);
      }
      return;
    case kShipped:
      k.shipped[from] = 1;
      ++k.ranks_shipped;
      one_less(m);
      return;
    default:
      return;
  }
}

}  // namespace hoppath
