// What a rank sends (mpi/link.h): the engine's records, coded and posted by its threads, sent
// by the link's.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "mpi/coded.h"
#include "mpi/fail.h"
#include "mpi/link.h"

namespace hoppath {
namespace {

// Bytes posted or in flight at most before the engine's threads wait.
constexpr size_t kMostQueued = size_t{256} << 20;
// Posts shorter than this many words are sent together.
constexpr size_t kSmallWords = 4096;
// Bytes of rooms sent to a rank and not yet complete at most, besides one message: 16 ms at
// 1 Gbit/s, which a unit walked or placed waits at most behind them.
constexpr size_t kRoomsSending = size_t{2} << 20;
// A coded record of rooms ends past this many words and another begins.
constexpr size_t kRecordWords = size_t{1} << 20;

// The records of rooms a shipment is coding, one for each rank, kind and table at a time.
struct coding {
  struct coded_record {
    int to;
    record_kind kind;
    int table;
    uint64_t interval;
    size_t at;
    std::vector<uint32_t> words;
    room_writer rooms{&words};
  };
  std::deque<coded_record> records;  // where they stay as it grows: a writer points at words
  std::vector<uint16_t> sorted;
};

}  // namespace

void mpi_link::ship_direct(shipment& s, uint64_t m, int d, int b, const uint16_t* offsets,
                           uint32_t n) {
  ship_room(s, owners_.owner[b], kDirect, m, d, b, offsets, n);
}

// A key of bucket q stands for derivatives in up to 64 buckets: it goes once to every other
// rank that owns one of them.
void mpi_link::ship_keys(shipment& s, uint64_t m, int f, int q, const uint16_t* keys, uint32_t n) {
  for (int i = owners_.reach[f][q]; i < owners_.reach_end[f][q]; ++i) {
    const int r = owners_.reached[i];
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
    if (e.to == to && e.kind == kind && e.table == table && e.interval == m && !e.words.empty()) {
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
    o->interval = m;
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

void mpi_link::ship_named(shipment& s, uint64_t m, int b, const uint64_t* named, uint32_t n,
                          bool opening) {
  if (s.to.size() != size_t(ranks())) s.to.resize(ranks());
  put_named(s.to[owners_.owner[b]], opening ? kOpening : kNamed, m, named, n);
}

void mpi_link::post(shipment& s) {
  end_rooms(s);
  enqueue(s, kRooms, !on_link_thread_);
}

// The engine's threads wait while kMostQueued bytes are posted or in flight, so that a link
// slower than the ranks holds them back instead of filling the memory; the link's thread,
// which completes the sends, never waits.
void mpi_link::enqueue(shipment& s, tag_t tag, bool wait) {
  lock_guard lock(out_mu_);
  while (wait && queued_ > kMostQueued) sent_.wait(out_mu_);
  for (size_t r = 0; r < s.to.size(); ++r) {
    if (s.to[r].empty()) continue;
    queued_ += sizeof(uint32_t) * s.to[r].size();
    posted_.push_back({static_cast<int>(r), tag, std::move(s.to[r])});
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
  // On the rooms' channel: it is posted as the tour is hashed, before the first interval's
  // "shipped", and rank 0 must print it before that interval's report.
  enqueue(out, kRooms, !on_link_thread_);
}

bool mpi_link::send_posted() {
  thread_.play();
  std::deque<post_t> now;
  {
    lock_guard lock(out_mu_);
    if (posted_.empty()) return false;
    now.swap(posted_);
  }
  // Small posts to one rank on one channel (units walked, places, a report's last records) go
  // in one message, in the order posted; a large one goes as it is, after them.
  std::vector<std::vector<uint32_t>> small(2 * size_t(ranks()));
  if (rooms_unsent_.size() != size_t(ranks())) {
    rooms_unsent_.resize(ranks());
    rooms_sending_.assign(ranks(), 0);
  }
  auto send = [&](int to, tag_t tag, std::vector<uint32_t>&& words) {
    thread_.play();  // a lambda is analysed on its own
    if (tag == kRooms) {
      rooms_unsent_[to].push_back(std::move(words));
      return;
    }
    in_flight& f = sends_.emplace_back();
    f.words = std::move(words);
    f.to = to;
    mpi_check(MPI_Isend(f.words.data(), static_cast<int>(f.words.size()), MPI_UINT32_T, to, tag,
                        MPI_COMM_WORLD, &f.request),
              "MPI_Isend");
  };
  for (post_t& p : now) {
    std::vector<uint32_t>& gathered = small[2 * size_t(p.to) + p.tag];
    if (p.words.size() < kSmallWords) {
      gathered.insert(gathered.end(), p.words.begin(), p.words.end());
      continue;
    }
    if (!gathered.empty()) send(p.to, p.tag, std::move(gathered));
    gathered.clear();
    send(p.to, p.tag, std::move(p.words));
  }
  for (int to = 0; to < ranks(); ++to) {
    for (tag_t tag : {kRooms, kDealing}) {
      std::vector<uint32_t>& gathered = small[2 * size_t(to) + tag];
      if (!gathered.empty()) send(to, tag, std::move(gathered));
    }
  }
  send_rooms();
  return true;
}

// The rooms waiting for each rank, in order, while fewer than kRoomsSending bytes to it are on
// their way.
bool mpi_link::send_rooms() {
  thread_.play();
  bool any = false;
  for (size_t to = 0; to < rooms_unsent_.size(); ++to) {
    std::deque<std::vector<uint32_t>>& unsent = rooms_unsent_[to];
    while (!unsent.empty()) {
      const size_t bytes = sizeof(uint32_t) * unsent.front().size();
      if (rooms_sending_[to] != 0 && rooms_sending_[to] + bytes > kRoomsSending) break;
      in_flight& f = sends_.emplace_back();
      f.words = std::move(unsent.front());
      unsent.pop_front();
      f.to = static_cast<int>(to);
      f.rooms = true;
      rooms_sending_[to] += bytes;
      mpi_check(MPI_Isend(f.words.data(), static_cast<int>(f.words.size()), MPI_UINT32_T,
                          static_cast<int>(to), kRooms, MPI_COMM_WORLD, &f.request),
                "MPI_Isend");
      any = true;
    }
  }
  return any;
}

bool mpi_link::rooms_waiting() const {
  thread_.play();
  for (const auto& unsent : rooms_unsent_) {
    if (!unsent.empty()) return true;
  }
  return false;
}

bool mpi_link::complete_sends() {
  thread_.play();
  bool any = false;
  while (!sends_.empty()) {
    int done = 0;
    mpi_check(MPI_Test(&sends_.front().request, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (!done) break;
    std::vector<uint32_t> words = std::move(sends_.front().words);
    const size_t bytes = sizeof(uint32_t) * words.size();
    if (sends_.front().rooms) rooms_sending_[sends_.front().to] -= bytes;
    sends_.pop_front();
    words.clear();
    {
      lock_guard lock(out_mu_);
      queued_ -= bytes;
      if (spare_.size() < 64) spare_.push_back(std::move(words));
      sent_.notify_all();
    }
    any = true;
  }
  if (any) send_rooms();
  return any;
}

}  // namespace hoppath
