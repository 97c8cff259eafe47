#include "mpi/link.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "collisions/slot_table.h"
#include "driver/status.h"
#include "engine/counting.h"
#include "engine/dealer.h"
#include "engine/output.h"
#include "engine/placement.h"
#include "engine/reporting.h"
#include "engine/wakeup.h"
#include "hashing/added.h"
#include "mpi/coded.h"
#include "mpi/fail.h"

namespace hoppath {
namespace {

constexpr uint64_t kNoInterval = ~uint64_t{0};
// Units a rank keeps dealt ahead of its threads, for each: it asks for more once it is
// kAskUnits short, so that it wants units whenever its turn comes.
constexpr size_t kUnitsAhead = 64, kAskUnits = 8;
// Bytes posted or in flight at most before the engine's threads wait.
constexpr size_t kMostQueued = size_t{256} << 20;
// Posts shorter than this many words are sent together.
constexpr size_t kSmallWords = 4096;
// A coded record of rooms ends past this many words and another begins.
constexpr size_t kRecordWords = size_t{1} << 20;

// The records of rooms a shipment is coding, one for each rank, kind and table at a time.
struct coding {
  struct coded_record {
    int to;
    record_kind kind;
    int table;
    uint64_t m;
    size_t at;
    std::vector<uint32_t> words;
    room_writer rooms{&words};
  };
  std::deque<coded_record> records;  // where they stay as it grows: a writer points at words
  std::vector<uint16_t> sorted;
};

struct first_send {
  int from = -1, to = -1;
  std::vector<uint32_t> words;
};
first_send& test_first() {
  static first_send f;
  return f;
}

// The link's own thread posts what it hashes between its polls: it is the thread that sends,
// so it never waits for the sends to complete.
thread_local bool on_link_thread = false;

}  // namespace

void mpi_link::send_first(int from, int to, std::vector<uint32_t> words) {
  test_first() = {from, to, std::move(words)};
}

mpi_link::mpi_link(int rank, int ranks, const uint32_t (*offsets)[64])
    : process_link(rank, ranks, first_bucket(ranks, rank, kBuckets),
                   first_bucket(ranks, rank + 1, kBuckets)),
      share_(make_share(ranks, rank, offsets)) {
  if (rank == 0) lead_ = std::make_unique<lead>(ranks);
  arrived_[0].store(kNoInterval);
  arrived_[1].store(kNoInterval);
}

mpi_link::~mpi_link() = default;

void mpi_link::bind(const link_parts& parts) {
  thread_.play();  // no thread has started
  parts_ = std::make_unique<link_parts>(parts);
  const run_settings& s = parts.settings;
  directs_ = s.directs;
  for (kept& k : kept_) {
    k.direct.resize(size_t(directs_) * kBuckets);
    k.shipped.assign(ranks(), 0);
  }
  done_ = s.first_interval;
  {
    lock_guard lock(fold_mu_);
    applied_ = s.first_interval;
  }
  if (rank() == 0) lead_->bind(*parts_);
}

unit_source& mpi_link::source() {
  if (rank() == 0) return lead_->source();
  return remote_;
}

void mpi_link::walked(uint64_t number, uint64_t tours) {
  if (rank() == 0) {
    lead_->walked_here(number, tours);  // what it places, the link's thread collects
    return;
  }
  shipment out;
  out.to.resize(ranks());
  put_walked(out.to[0], remote_.id_of(number), tours);
  post(out);
}

void mpi_link::ship_direct(shipment& s, uint64_t m, int d, int b, const uint16_t* offsets,
                           uint32_t n) {
  ship_room(s, share_.owner[b], kDirect, m, d, b, offsets, n);
}

// A key of bucket q stands for derivatives in up to 64 buckets: it goes once to every other
// rank that owns one of them.
void mpi_link::ship_keys(shipment& s, uint64_t m, int f, int q, const uint16_t* keys, uint32_t n) {
  for (int i = share_.reach[f][q]; i < share_.reach_end[f][q]; ++i) {
    const int r = share_.reached[i];
    if (r != rank()) ship_room(s, r, kKeys, m, f, q, keys, n);
  }
}

// The room, sorted, onto the record of its rank, kind, interval and table, begun if none is.
void mpi_link::ship_room(shipment& s, int to, record_kind kind, uint64_t m, int table, int b,
                         const uint16_t* values, uint32_t n) {
  if (s.to.size() != size_t(ranks())) s.to.resize(ranks());
  if (s.coding == nullptr) s.coding = std::make_shared<coding>();
  coding& c = *static_cast<coding*>(s.coding.get());
  coding::coded_record* o = nullptr;
  for (coding::coded_record& e : c.records) {
    if (e.to == to && e.kind == kind && e.table == table && e.m == m && !e.words.empty()) {
      o = &e;
      break;
    }
  }
  if (o == nullptr) {
    for (coding::coded_record& e : c.records) {
      if (e.words.empty()) {
        o = &e;
        break;
      }
    }
    if (o == nullptr) o = &c.records.emplace_back();
    o->to = to;
    o->kind = kind;
    o->table = table;
    o->m = m;
    o->rooms = room_writer(&o->words);
    o->at = begin_rooms(o->words, kind, m, table);
  }
  if (c.sorted.size() < n) c.sorted.resize(n);
  sort_room(values, n, c.sorted.data());
  o->rooms.add(b, c.sorted.data(), n);
  if (o->words.size() > kRecordWords) {
    // Ended here; the next room of its kind begins another.
    o->rooms.finish();
    ::hoppath::end_rooms(o->words, o->at, o->rooms.rooms(), o->rooms.values());
    std::vector<uint32_t>& w = s.to[o->to];
    w.insert(w.end(), o->words.begin(), o->words.end());
    o->words.clear();
  }
}

// Every record being coded, ended onto its rank's words.
void mpi_link::end_rooms(shipment& s) {
  if (s.coding == nullptr) return;
  coding& c = *static_cast<coding*>(s.coding.get());
  for (coding::coded_record& o : c.records) {
    if (o.words.empty()) continue;
    o.rooms.finish();
    ::hoppath::end_rooms(o.words, o.at, o.rooms.rooms(), o.rooms.values());
    std::vector<uint32_t>& w = s.to[o.to];
    w.insert(w.end(), o.words.begin(), o.words.end());
    o.words.clear();
  }
}

void mpi_link::ship_named(shipment& s, uint64_t m, int b, const uint64_t* named, uint32_t n) {
  if (s.to.size() != size_t(ranks())) s.to.resize(ranks());
  put_named(s.to[share_.owner[b]], m, named, n);
}

void mpi_link::post(shipment& s) {
  end_rooms(s);
  enqueue(s, !on_link_thread);
}

// The engine's threads wait while kMostQueued bytes are posted or in flight, so that a link
// slower than the ranks holds them back instead of filling the memory; the link's thread,
// which completes the sends, never waits.
void mpi_link::enqueue(shipment& s, bool wait) {
  lock_guard lock(out_mu_);
  while (wait && queued_ > kMostQueued) sent_.wait(out_mu_);
  for (size_t r = 0; r < s.to.size(); ++r) {
    if (s.to[r].empty()) continue;
    queued_ += sizeof(uint32_t) * s.to[r].size();
    posted_.emplace_back(static_cast<int>(r), std::move(s.to[r]));
    s.to[r].clear();
    if (!spare_.empty()) {
      s.to[r].swap(spare_.back());
      spare_.pop_back();
    }
  }
}

void mpi_link::shipped(uint64_t m) {
  shipment out;
  out.to.resize(ranks());
  for (int r = 0; r < ranks(); ++r) {
    if (r != rank()) put_shipped(out.to[r], m);
  }
  post(out);
}

void mpi_link::first_tour(const int32_t* squares) {
  shipment out;
  out.to.resize(ranks());
  put_first_tour(out.to[0], squares);
  post(out);
}

// Two collectives on the link's thread: the tour from the rank that held it, then every rank's
// increments past the moment (one rank's alone are not empty), of which each keeps its own.
void mpi_link::share_moment(bool held, moment_tour& moment, std::vector<uint64_t>& rest) {
  struct holding {
    uint64_t held;
    uint64_t n;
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
      if (all[r].n > uint64_t{64} * kMaxFunctions)
        malformed(r, "more increments past a moment than a tour has");
      counts[r] = static_cast<int>(all[r].n);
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
    if ((e >> 32) >= uint64_t(tables_in_use) || slot >= kSlots) {
      mpi_fail("an increment past a moment for no table or slot");
    }
    if (owns(int(slot >> kBucketBits))) rest.push_back(e);
  }
}

// Read by a report's tasks once every rank's part of m has arrived.
uint32_t mpi_link::received_direct(uint64_t m, int d, int b, const uint16_t** offsets) const {
  const std::vector<uint16_t>& v = kept_[m % 2].direct[size_t(d) * kBuckets + b];
  *offsets = v.data();
  return static_cast<uint32_t>(v.size());
}

uint32_t mpi_link::received_keys(uint64_t m, int f, int q, const uint16_t** keys) const {
  const std::vector<uint16_t>& v = kept_[m % 2].keys[f][q];
  *keys = v.data();
  return static_cast<uint32_t>(v.size());
}

const std::vector<uint64_t>& mpi_link::received_named(uint64_t m) const {
  return kept_[m % 2].named;
}

void mpi_link::applied(uint64_t m) {
  lock_guard lock(fold_mu_);
  applied_ = std::max(applied_, m + 1);
}

void mpi_link::fold(scan_part* parts, int tables) {
  {
    lock_guard lock(fold_mu_);
    fold_in_.assign(parts, parts + tables);
    fold_tables_ = tables;
    fold_done_ = false;
    fold_asked_ = true;
    if (!on_link_thread) {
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

// The intervals applied since: what was kept of them goes.
void mpi_link::drop_applied() {
  thread_.play();
  uint64_t upto;
  {
    lock_guard lock(fold_mu_);
    upto = applied_;
  }
  for (; done_ < upto; ++done_) {
    kept& k = kept_[done_ % 2];
    if (k.m != done_) continue;
    for (auto& v : k.direct) v.clear();
    for (auto& f : k.keys) {
      for (auto& v : f) v.clear();
    }
    k.named.clear();
    std::fill(k.shipped.begin(), k.shipped.end(), 0);
    k.ranks_shipped = 0;
    k.m = kNoInterval;
    arrived_[done_ % 2].store(kNoInterval, std::memory_order_release);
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
  if (on_link_thread) {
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

bool mpi_link::send_posted() {
  thread_.play();
  std::deque<std::pair<int, std::vector<uint32_t>>> now;
  {
    lock_guard lock(out_mu_);
    if (posted_.empty()) return false;
    now.swap(posted_);
  }
  // Small posts to one rank (a unit walked, its place, a report's last records) go in one
  // message, in the order posted; a large one goes as it is, after them.
  std::vector<std::vector<uint32_t>> small(ranks());
  auto send = [&](int to, std::vector<uint32_t>&& words) {
    thread_.play();  // a lambda is analysed on its own
    in_flight& f = sends_.emplace_back();
    f.words = std::move(words);
    mpi_check(MPI_Isend(f.words.data(), static_cast<int>(f.words.size()), MPI_UINT32_T, to, 0,
                        MPI_COMM_WORLD, &f.request),
              "MPI_Isend");
  };
  for (auto& [to, words] : now) {
    if (words.size() < kSmallWords) {
      small[to].insert(small[to].end(), words.begin(), words.end());
      continue;
    }
    if (!small[to].empty()) send(to, std::move(small[to]));
    small[to].clear();
    send(to, std::move(words));
  }
  for (int to = 0; to < ranks(); ++to) {
    if (!small[to].empty()) send(to, std::move(small[to]));
  }
  return true;
}

bool mpi_link::complete_sends() {
  thread_.play();
  bool any = false;
  while (!sends_.empty()) {
    int done = 0;
    mpi_check(MPI_Test(&sends_.front().request, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (!done) break;
    std::vector<uint32_t> words = std::move(sends_.front().words);
    sends_.pop_front();
    const size_t bytes = sizeof(uint32_t) * words.size();
    words.clear();
    {
      lock_guard lock(out_mu_);
      queued_ -= bytes;
      if (spare_.size() < 64) spare_.push_back(std::move(words));
      sent_.notify_all();
    }
    any = true;
  }
  return any;
}

bool mpi_link::receive(bool discard) {
  thread_.play();
  bool any = false;
  while (true) {
    int flag = 0;
    MPI_Status st;
    mpi_check(MPI_Iprobe(MPI_ANY_SOURCE, 0, MPI_COMM_WORLD, &flag, &st), "MPI_Iprobe");
    if (!flag) return any;
    any = true;
    int n = 0;
    mpi_check(MPI_Get_count(&st, MPI_UINT32_T, &n), "MPI_Get_count");
    if (n == MPI_UNDEFINED || n < 0) malformed(st.MPI_SOURCE, "a message not of whole words");
    in_.resize(size_t(n));
    mpi_check(
        MPI_Recv(in_.data(), n, MPI_UINT32_T, st.MPI_SOURCE, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
        "MPI_Recv");
    if (!discard) on_message(st.MPI_SOURCE, in_.data(), size_t(n));
  }
}

void mpi_link::on_message(int from, const uint32_t* w, size_t n) {
  size_t at = 0;
  while (at < n) {
    record r;
    const char* why = "";
    if (!read(w, n, &at, &r, &why)) malformed(from, why);
    on_record(from, r);
  }
  after_news();
}

void mpi_link::after_news() {
  parts_->report.poke();
  parts_->wake.signal();
}

void mpi_link::on_record(int from, const record& r) {
  thread_.play();
  switch (r.kind) {
    case kDirect:
    case kKeys:
    case kNamed:
    case kShipped:
      on_increments(from, r);
      return;
    case kAsk:
    case kWalked:
    case kFirstTour: {
      if (rank() != 0 || from == 0) malformed(from, "a record for rank 0 elsewhere");
      if (r.kind == kAsk) {
        lead_->deal(from, std::min<uint32_t>(r.n, 4096));
      } else if (r.kind == kWalked) {
        if (!lead_->walked(from, r.a, r.b)) malformed(from, "a unit it does not hold walked");
      } else {
        if (first_seen_) malformed(from, "a second first tour");
        first_seen_ = true;
        int32_t squares[kTourSquares];
        for (int k = 0; k < kTourSquares; ++k) squares[k] = r.byte(k);
        parts_->say.first_tour(squares);
      }
      return;
    }
    case kUnit: {
      if (rank() == 0 || from != 0) malformed(from, "a unit from a rank other than 0");
      uint8_t path[kTourSquares];
      for (uint32_t k = 0; k < r.n; ++k) path[k] = r.byte(k);
      if (!remote_.add(r.a, r.b, path, static_cast<int32_t>(r.n), r.i != 0)) {
        malformed(from, "a unit dealt twice or out of order");
      }
      if (asked_ > 0) --asked_;
      return;
    }
    case kPlace:
    case kFrontier: {
      if (rank() == 0 || from != 0) malformed(from, "a frontier from a rank other than 0");
      const uint64_t frontier = r.kind == kPlace ? r.c : r.a;
      if (frontier < frontier_ || (r.kind == kPlace && r.b > frontier)) {
        malformed(from, "a frontier that goes back");
      }
      frontier_ = frontier;
      if (r.kind == kPlace) {
        uint64_t number = 0;
        if (!remote_.placed(r.a, &number)) malformed(from, "a place for a unit not walked here");
        parts_->places.place(number, r.b, frontier);
      } else {
        parts_->places.advance(frontier);
        if (r.i == 1) remote_.end();
      }
      if (frontier >= parts_->settings.limit) parts_->deal.stop();
      return;
    }
    case kKinds:
      break;
  }
  malformed(from, "an unknown kind");
}

// Increments for this rank's buckets, of the interval it reports next or the one after.
void mpi_link::on_increments(int from, const record& r) {
  thread_.play();
  drop_applied();
  const uint64_t m = r.a;
  if (from == rank()) malformed(from, "increments to itself");
  if (m != done_ && m != done_ + 1) malformed(from, "increments of an interval not open");
  kept& k = kept_[m % 2];
  if (k.m != m) k.m = m;
  if (k.shipped[from]) malformed(from, "increments after the end of their interval");
  switch (r.kind) {
    case kDirect:
    case kKeys:
      on_rooms(from, r, k);
      return;
    case kNamed:
      for (uint32_t e = 0; e < r.n; ++e) {
        const uint64_t named = uint64_t{r.data[2 * e]} | uint64_t{r.data[2 * e + 1]} << 32;
        const uint64_t table = named >> 32;
        const uint32_t slot = static_cast<uint32_t>(named);
        if (table >= uint64_t(tables_in_use) || slot >= kSlots || !owns(int(slot >> kBucketBits)))
          malformed(from, "an increment for another table or bucket");
        k.named.push_back(named);
      }
      return;
    case kShipped:
      k.shipped[from] = 1;
      if (++k.ranks_shipped == ranks() - 1) arrived_[m % 2].store(m, std::memory_order_release);
      return;
    default:
      return;
  }
}

// Each room decoded onto what is kept of its bucket, checked as it is read.
void mpi_link::on_rooms(int from, const record& r, kept& k) {
  thread_.play();
  if (r.kind == kDirect && int(r.i) >= directs_) malformed(from, "offsets for another table");
  const char* why = "";
  const bool read = read_rooms(
      r,
      [&](int b, const char** refused) -> std::vector<uint16_t>* {
        thread_.play();  // a lambda is analysed on its own
        if (r.kind == kDirect) {
          if (owns(b)) return &k.direct[size_t(r.i) * kBuckets + b];
          *refused = "offsets for another bucket";
          return nullptr;
        }
        for (int i = share_.reach[r.i][b]; i < share_.reach_end[r.i][b]; ++i) {
          if (share_.reached[i] == rank()) return &k.keys[r.i][b];
        }
        *refused = "keys that reach no bucket of this rank";
        return nullptr;
      },
      &why);
  if (!read) malformed(from, why);
}

// Rank 0's: what its lead has for other ranks, in the order made.
bool mpi_link::collect() {
  shipment out;
  if (rank() != 0 || !lead_->collect(out)) return false;
  enqueue(out, false);
  return true;
}

// One round of the link's own work: whether there was any.
bool mpi_link::poll() {
  bool any = collect();
  any |= send_posted();
  any |= receive(false);
  any |= fold_step();
  any |= call_step();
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
  enqueue(out, false);
  asked_ += want;
  return true;
}

void mpi_link::malformed(int from, const char* why) const {
  char line[256];
  std::snprintf(line, sizeof line, "a malformed record from rank %d: %s", from, why);
  mpi_fail_line(line);
}

void mpi_link::run(const std::function<bool()>& lend) {
  thread_.play();
  on_link_thread = true;
  const first_send& t = test_first();
  if (t.from == rank() && !t.words.empty()) {
    shipment out;
    out.to.resize(ranks());
    out.to[t.to] = t.words;
    enqueue(out, false);
  }
  unsigned idle = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    bool any = poll();
    // Between polls, a task of a report or a few hash jobs: the rank's processors are its
    // engine's, this one's too.
    any |= lend();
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
  for (send_posted(); !sends_.empty();) {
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
