#include "mpi/engine.h"

#include <mpi.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/huge.h"
#include "base/pool.h"
#include "base/thread.h"
#include "collisions/hasher.h"
#include "collisions/packed.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "driver/progress.h"
#include "engine/fast.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "mpi/fail.h"
#include "mpi/share.h"
#include "report/moment.h"
#include "report/names.h"
#include "search/calls.h"
#include "search/play.h"
#include "search/split.h"
#include "search/tour_cache.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {

// One run over many ranks.
//
// Threads. A rank's main thread alone calls MPI, routes, applies what arrives and keeps every
// structure not marked otherwise. Each search thread owns the unit it walks (`mine`) and the
// chunk it fills; what they share with the main thread is under `mu`: the queue of dealt
// units, the spare chunks, the finished units, and a unit's handed-over chunks, tour count
// and prefix flag. The pool's workers touch the tables and one set of queued increments only
// inside a drain or a scan, while the main thread fills the other set or waits.
//
// The tree is cut into units as in the parallel engine (search/split.h): the units' tours,
// concatenated in the splitter's order, are play's tours in play's order. Rank 0 alone runs
// the splitter and deals units, numbered in that order, to the ranks as they ask; each rank
// walks its units with the fast search on its own threads. Everything else follows from one
// question: which global tour number g is a tour? It decides the first tour (g = 0), the
// target (g = target - 1), and the report interval each of its derivatives belongs to
// (report/moment.h: interval m holds the derivatives that report m + 1 is the first to see).
// The tour g of unit u is prefix(u) + its
// place in u, where prefix(u) is the number of tours in the units before u; rank 0 learns the
// units' tour counts as they finish and sends each unit's rank its prefix as soon as every
// unit before it has finished.
//
// A search thread does not wait for that. It hashes each tour at once (the slots depend only
// on the squares: 64 for FNV1A_Vandrel and each added function, one key per CRC) and hands
// them over in chunks, a bounded number per rank; the main thread routes a unit's chunks once
// its prefix is known: each slot of FNV1A_Vandrel and of an added function to the owner of its
// bucket, each CRC key to every rank that owns one of the 64 buckets it reaches
// (mpi/share.h), in batches tagged with their interval. A search thread with no free chunk
// waits, and one on a unit without its prefix leaves the last chunks to those with one. That
// cannot stall the run: the earliest unfinished unit has its prefix, so its chunks are routed
// and come back, and every later unit gets its prefix once the earlier ones finish.
//
// Interval m's report. A tour whose first derivative is in interval m + 1 is held back,
// unrouted, until the report of m is out, so an owner only ever receives increments of the
// interval it is counting (or, once its own scan of m is done, of m + 1 from a rank that saw
// the reduction end first). The one tour that holds the moment is split at the exact
// derivative (report/moment.h): those up to the moment go out in interval m, the rest wait
// with the next interval. Whoever routes that tour tells rank 0, which asks every rank to
// seal m. By then every tour up to it has its prefix at its rank (rank 0 sent the prefixes
// first, on the same channel), so a rank routes what it holds up to the moment, sends its last
// batches of m and then a "sealed m" to every owner, on the same channel as the batches, which
// MPI keeps in order. An owner that has "sealed m" from every rank has exactly the derivatives
// of intervals 0..m: it applies them, scans its buckets from the maximum of the report before,
// and every table's (free slots, maximum, slots at the maximum, pairs) of all owners are folded by
// an MPI reduction whose operation is fold_parts. Rank 0 prints the block; every rank then moves on
// to m + 1 and routes what it held back.
//
// The end. The target falls on tour g = target - 1, which its router reports; rank 0 stops
// the run once every report before it is printed. When the splitter is exhausted and every
// unit has finished with fewer tours than the target, rank 0 has all the tours and stops the
// run after the last report; play's calls, which the fast search does not count, are then
// counted once on rank 0 (search/calls.h). The first tour goes to rank 0 as 64 squares with
// the tour's first routing, and rank 0 joins no report before it has printed it.
//
// Owners queue the increments they receive and apply them sorted by bucket on the pool's
// workers, at each report and whenever many are queued, as the counting workers do in one
// process: every bucket's counters belong to one worker while it applies. Two sets of queues
// let the main thread go on routing into one while the workers apply the other.
namespace {

constexpr int kChunkTours = 64;
constexpr int kChunksPerThread = 128;
constexpr int kMaxThreads = 64;
constexpr size_t kCacheBudget = size_t{48} << 20;  // all search threads' completion caches
constexpr int kTagControl = 1;
constexpr int kTagData = 2;
constexpr size_t kBatchWords = 16384;             // increments in one batch message
constexpr size_t kQueuedLimit = size_t{8} << 20;  // increments queued before a drain
constexpr size_t kMaxSends = 256;                 // batches in flight from one rank
constexpr size_t kUnitsLive = size_t{1} << 16;    // units a rank holds at most
constexpr int kRouteBudget = 8192;                // tours routed between two looks at the network

// Control records, in words of 64 bits.
enum : uint64_t {
  kAsk = 1,    // a rank to rank 0: units wanted
  kDone,       // unit id, tours
  kCrossed,    // a tour that rank 0 waits for: the report moment's or the target's
  kFirst,      // the first tour: 8 words of squares
  kUnit = 10,  // rank 0 to a rank: unit id, length, 8 words of path
  kNoMore,     // the splitter is exhausted
  kPrefix,     // unit id, tours before it
  kSeal,       // report interval
  kStop,       // the run is over: target met (1) or exhausted (0), tours
};

// Batch messages, in words of 32 bits: kind, interval, explicit increments, keys, then the
// words. An explicit increment is f << 26 | slot; a key is (f + 1) << 26 | key, CRC f.
enum : uint32_t { kBatch = 0, kSealed = 1 };

// A hashed tour, in entry_words words: the 64 FNV1A_Vandrel slots, the four CRC keys, then
// the 64 slots of each added function.
constexpr int kKeysAt = kTourSquares;
constexpr int kAddedAt = kKeysAt + 4;
int entry_words;

struct chunk {
  int n;
  uint32_t* words;  // kChunkTours entries
  const uint32_t* entry(int t) const { return words + size_t(t) * entry_words; }
};

// The tables whose slots travel one by one: FNV1A_Vandrel and the added functions.
int direct_tables;
int direct_table(int d) {
  return d == 0 ? 0 : kFunctions + d - 1;
}
const uint32_t* direct_slots(const uint32_t* e, int d) {
  return d == 0 ? e : e + kAddedAt + kTourSquares * (d - 1);
}

struct unit {
  uint64_t id;
  int32_t path[kTourSquares];
  int len;
  // Written by its search thread under mu, read by the main thread under mu.
  std::deque<chunk*> ready;  // handed over, not yet routed
  bool finished = false;
  bool has_prefix = false;  // set by the main thread
  uint64_t tours = 0;
  uint8_t first[kTourSquares] = {};  // the unit's first tour
  // The main thread's alone.
  bool done_sent = false;
  bool prefixed = false;
  uint64_t prefix = 0;
  uint64_t routed = 0;  // tours routed or past the target
  int at = 0;           // of them, in ready.front()
};

// Shared between the search threads and the main thread, under mu.
std::mutex mu;
std::condition_variable dealt;  // a unit queued, or no more to come
std::condition_variable freed;  // a chunk back in spare, or a unit given its prefix
int chunk_waiters;              // threads waiting on freed
int unit_waiters;               // threads waiting on dealt
std::deque<unit*> queue;        // dealt, not yet walked
std::vector<chunk*> spare;
std::vector<unit*> finished;  // walked, not yet told to rank 0
bool no_more;
std::atomic<bool> stopping{false};

const tour_hasher* hasher;
thread_local unit* mine;
thread_local chunk* filling;

const int* threads_wanted;
int threads;
int ranks, me;
share sh;
uint64_t target;

// The main thread's.
std::unordered_map<uint64_t, unit*> units;  // this rank's, until routed
std::vector<unit*> prefixed;                // with a prefix, not yet routed whole
size_t asked;                               // units asked for, not yet dealt
uint64_t current;                           // the interval being counted (report/moment.h)
uint64_t seals_asked;                       // by rank 0: of intervals 0 .. seals_asked - 1
bool sealed_sent;
int sealed_from;   // ranks whose "sealed current" has arrived
int sealed_early;  // ranks whose "sealed current + 1" has, while the report of current is out
std::vector<uint32_t> late;  // the derivatives after the moment, of the tour that holds it
tally* counted;              // the run's, which the first tour is printed to

struct batch {
  std::vector<uint32_t> expl, keys;
};
std::vector<batch> out_batches;
std::vector<std::vector<uint64_t>> out_control;

struct send {
  MPI_Request request;
  std::vector<uint32_t> words32;
  std::vector<uint64_t> words64;
};
std::deque<send> sends;

// The owner's queues: explicit increments per part of the owned buckets (one part per pool
// worker), CRC keys per function; sorted by bucket and applied at a drain.
int parts;
std::vector<int> part_of;  // [owned bucket - lo]
// Two sets: the pool's workers apply one while the main thread fills the other.
struct queues {
  std::vector<uint32_t> expl[kMaxThreads];  // f << 26 | slot, by part of the buckets
  std::vector<uint32_t> keys[4];
  std::vector<uint16_t> sorted[4];  // keys by bucket, low 16 bits
  std::vector<uint32_t> start[4];   // [kBuckets + 1]
  size_t n = 0;
};
queues sets[2];
queues* filling_set = &sets[0];
bool applying;  // the other set is with the pool

// The report under way.
bool reducing;
MPI_Request reduction;
scan_part parts_in[kMaxFunctions], parts_out[kMaxFunctions];
MPI_Datatype part_type;
MPI_Op fold_op;

// Rank 0's.
struct lead_state {
  splitter cut;
  bool cut_done = false;
  bool whole = false;               // the path is as deep as a unit or deeper: one unit
  int32_t path[kTourSquares] = {};  // the search's: the path taken and the start
  int len = 0;
  uint64_t dealt = 0;             // units dealt
  uint64_t head = 0;              // units before it all finished
  uint64_t before = 0;            // tours in the units before head
  std::deque<int> owner;          // of units head.., by id - head
  std::deque<int64_t> count;      // tours of units head.., -1 until finished
  bool prefix_sent_head = false;  // prefix of unit head sent
  bool reached = false;           // tour target - 1 routed
  bool first_printed = false;
  uint64_t printed = 0;  // reports printed
  bool stopped = false;
} lead;

bool stop_seen;
uint64_t stop_kind, stop_tours;

// ---- Search threads.

// A thread on a unit without its prefix leaves the last `threads` chunks to the threads on
// units with one: the earliest unfinished unit always has its prefix, and with a chunk it
// can always go on, since its chunks are routed and come back.
chunk* take_chunk() {
  std::unique_lock<std::mutex> lock(mu);
  auto free_for_me = [] {
    return !spare.empty() && (mine->has_prefix || spare.size() > size_t(threads));
  };
  if (!free_for_me()) {
    ++chunk_waiters;
    freed.wait(lock, free_for_me);
    --chunk_waiters;
  }
  chunk* c = spare.back();
  spare.pop_back();
  lock.unlock();
  c->n = 0;
  return c;
}

void found_tour(const int32_t* squares, uint64_t n) {
  if (n == 1) {
    for (int i = 0; i < kTourSquares; ++i) mine->first[i] = static_cast<uint8_t>(squares[i]);
  }
  if (filling == nullptr) filling = take_chunk();
  uint32_t* e = filling->words + size_t(filling->n++) * entry_words;
  hasher->keys(squares, e, e + kKeysAt, reinterpret_cast<uint32_t(*)[64]>(e + kAddedAt));
  if (filling->n == kChunkTours) {
    std::lock_guard<std::mutex> lock(mu);
    mine->ready.push_back(filling);
    filling = nullptr;
  }
}

size_t thread_cache;  // each search thread's cache budget

void* search_main(void*) {
  tour_cache cache(thread_cache);  // unmapped when the thread ends
  tour_search search(&cache);
  filling = nullptr;
  while (true) {
    std::unique_lock<std::mutex> lock(mu);
    ++unit_waiters;
    dealt.wait(lock, [] { return !queue.empty() || no_more || stopping.load(); });
    --unit_waiters;
    if (queue.empty() || stopping.load()) return nullptr;
    mine = queue.front();
    queue.pop_front();
    lock.unlock();

    search.start(mine->path, mine->len);
    uint64_t n = 0;
    while (!stopping.load(std::memory_order_relaxed) && search.next())
      found_tour(search.squares(), ++n);

    lock.lock();
    if (filling != nullptr && filling->n != 0) {
      mine->ready.push_back(filling);
      filling = nullptr;
    }
    mine->tours = n;
    mine->finished = true;
    finished.push_back(mine);
  }
}

// ---- Messages.

void control(int to, std::initializer_list<uint64_t> words) {
  out_control[to].insert(out_control[to].end(), words);
}

void flush_control() {
  for (int r = 0; r < ranks; ++r) {
    if (out_control[r].empty()) continue;
    send& s = sends.emplace_back();
    s.words64.swap(out_control[r]);
    mpi_check(MPI_Isend(s.words64.data(), static_cast<int>(s.words64.size()), MPI_UINT64_T, r,
                        kTagControl, MPI_COMM_WORLD, &s.request),
              "MPI_Isend");
  }
}

void send_data(int to, std::vector<uint32_t>&& words) {
  send& s = sends.emplace_back();
  s.words32 = std::move(words);
  mpi_check(MPI_Isend(s.words32.data(), static_cast<int>(s.words32.size()), MPI_UINT32_T, to,
                      kTagData, MPI_COMM_WORLD, &s.request),
            "MPI_Isend");
}

void send_batch(int to) {
  batch& b = out_batches[to];
  if (b.expl.empty() && b.keys.empty()) return;
  std::vector<uint32_t> w;
  w.reserve(4 + b.expl.size() + b.keys.size());
  w.push_back(kBatch);
  w.push_back(static_cast<uint32_t>(current));
  w.push_back(static_cast<uint32_t>(b.expl.size()));
  w.push_back(static_cast<uint32_t>(b.keys.size()));
  w.insert(w.end(), b.expl.begin(), b.expl.end());
  w.insert(w.end(), b.keys.begin(), b.keys.end());
  b.expl.clear();
  b.keys.clear();
  send_data(to, std::move(w));
}

// Completed sends give their buffers back.
bool test_sends() {
  bool any = false;
  while (!sends.empty()) {
    int done = 0;
    mpi_check(MPI_Test(&sends.front().request, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (!done) break;
    sends.pop_front();
    any = true;
  }
  return any;
}

// ---- The owner's side.

void queue_explicit(uint32_t w) {
  filling_set->expl[part_of[((w & kSlotMask) >> kBucketBits) - sh.lo]].push_back(w);
  ++filling_set->n;
}

void queue_key(uint32_t w) {
  filling_set->keys[(w >> kHashSizeInBits) - 1].push_back(w & kSlotMask);
  ++filling_set->n;
}

thread_local std::vector<uint16_t> sorted;
thread_local std::vector<uint32_t> starts;

// Applies the queued increments of part w's buckets: its FNV1A_Vandrel slots sorted by
// bucket first, then bucket by bucket, so that each bucket's low bytes stay in cache. The
// CRC slots that come one by one (the tour that holds a report moment) are few.
void apply_part(int w, int n, const void* arg) {
  const queues& q = *static_cast<const queues*>(arg);
  const int span = sh.hi - sh.lo;
  const int lo = sh.lo + span * w / n, hi = sh.lo + span * (w + 1) / n;
  const int width = hi - lo;
  // Sorted by direct table, then bucket.
  auto place = [&](uint32_t e) {
    const int t = static_cast<int>(e >> kHashSizeInBits);
    const int d = t == 0 ? 0 : t >= kFunctions ? t - kFunctions + 1 : -1;
    return d < 0 ? -1 : d * width + static_cast<int>((e & kSlotMask) >> kBucketBits) - lo;
  };
  starts.assign(size_t(direct_tables) * width + 1, 0);
  for (uint32_t e : q.expl[w]) {
    const int at = place(e);
    if (at >= 0) ++starts[at + 1];
  }
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  sorted.resize(starts.back());
  for (uint32_t e : q.expl[w]) {
    const int at = place(e);
    if (at >= 0) {
      sorted[starts[at]++] = uint16_t(e);
    } else {
      bump(tables[e >> kHashSizeInBits], e & kSlotMask);
    }
  }
  // starts[i] is now where place i ends.
  for (int b = lo; b < hi; ++b) {
    const uint32_t first = uint32_t(b) << kBucketBits;
    for (int d = 0; d < direct_tables; ++d) {
      const int at = d * width + b - lo;
      const uint32_t from = at == 0 ? 0 : starts[at - 1];
      add_offsets(tables[direct_table(d)], first, sorted.data() + from, starts[at] - from, 0);
    }
    for (int f = 0; f < 4; ++f) {
      const uint16_t* keys = q.sorted[f].data();
      const uint32_t* start = q.start[f].data();
      for (int i = 0; i < kTourSquares; ++i) {
        const uint32_t k = uint32_t(b) ^ (hasher->offsets[f][i] >> kBucketBits);
        add_offsets(tables[f + 1], first, keys + start[k], start[k + 1] - start[k],
                    static_cast<uint16_t>(hasher->offsets[f][i]));
      }
    }
  }
}

// The keys of each CRC sorted by their bucket, for every part to read.
void sort_keys(queues& q) {
  for (int f = 0; f < 4; ++f) {
    std::vector<uint32_t>& start = q.start[f];
    start.assign(kBuckets + 1, 0);
    for (uint32_t key : q.keys[f]) ++start[(key >> kBucketBits) + 1];
    for (int b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    q.sorted[f].resize(q.keys[f].size());
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    for (uint32_t key : q.keys[f]) q.sorted[f][at[key >> kBucketBits]++] = uint16_t(key);
  }
}

void clear(queues& q) {
  for (auto& v : q.expl) v.clear();
  for (auto& v : q.keys) v.clear();
  q.n = 0;
}

// Waits for the set with the pool, if any, and empties it.
void drain_wait() {
  if (!applying) return;
  if (pool_size() > 0) pool_wait();
  applying = false;
  clear(filling_set == &sets[0] ? sets[1] : sets[0]);
}

// Hands the filled set to the pool and fills the other; the main thread goes on routing
// while the workers apply.
void drain_start() {
  drain_wait();
  if (filling_set->n == 0) return;
  queues& q = *filling_set;
  sort_keys(q);
  filling_set = filling_set == &sets[0] ? &sets[1] : &sets[0];
  applying = true;
  if (pool_size() == 0) {
    apply_part(0, 1, &q);
  } else {
    pool_post(apply_part, &q);
  }
}

// On return every increment received is in the tables.
void drain() {
  drain_start();
  drain_wait();
}

// The statistics of owned buckets, per pool worker; folded into parts_in.
scan_part worker_parts[kMaxFunctions][kMaxThreads];

void scan_share(int w, int n, const void*) {
  const int span = sh.hi - sh.lo;
  const int lo = sh.lo + span * w / n, hi = sh.lo + span * (w + 1) / n;
  for (int f = 0; f < tables_in_use; ++f)
    worker_parts[f][w] = scan_packed(tables[f], lo, hi, tables[f].max_collisions);
}

void fold_into(scan_part& into, const scan_part* parts, int n) {
  slot_table t{};
  t.max_collisions = into.max;
  fold_parts(t, parts, n);
  into = {t.free_slots, t.max_collisions, t.slots_at_max, t.pairs};
}

// The reduction: two owners' parts of every table, folded as consecutive stretches.
void fold_reduce(void* in, void* inout, int* len, MPI_Datatype*) {
  auto* a = static_cast<scan_part*>(in);
  auto* b = static_cast<scan_part*>(inout);
  for (int f = 0; f < *len; ++f) {
    const scan_part two[2] = {a[f], b[f]};
    scan_part r{};
    fold_into(r, two, 2);
    b[f] = r;
  }
}

void apply_batch(const uint32_t* w, int n) {
  if (n < 4) mpi_fail("a batch message too short");
  // Another rank may finish report m and send increments of m + 1 before this one sees the
  // reduction complete; this rank's scan is done by then, so they may be queued.
  const bool next = reducing && w[1] == current + 1;
  if (w[1] != current && !next) mpi_fail("increments of another report interval");
  if (w[0] == kSealed) {
    ++(next ? sealed_early : sealed_from);
    return;
  }
  const uint32_t ne = w[2], nk = w[3];
  if (size_t{4} + ne + nk != size_t(n)) mpi_fail("a batch message of the wrong size");
  for (uint32_t i = 0; i < ne; ++i) queue_explicit(w[4 + i]);
  for (uint32_t i = 0; i < nk; ++i) queue_key(w[4 + ne + i]);
  if (filling_set->n > kQueuedLimit) drain_start();
}

// ---- Routing.

void put_explicit(uint32_t w) {
  const int to = sh.owner[(w & kSlotMask) >> kBucketBits];
  if (to == me) return queue_explicit(w);
  batch& b = out_batches[to];
  b.expl.push_back(w);
  if (b.expl.size() + b.keys.size() >= kBatchWords) send_batch(to);
}

void put_key(int f, uint32_t key) {
  const uint32_t w = uint32_t(f + 1) << kHashSizeInBits | key;
  const int q = static_cast<int>(key >> kBucketBits);
  for (int i = sh.reach[f][q]; i < sh.reach_end[f][q]; ++i) {
    const int to = sh.reached[i];
    if (to == me) {
      queue_key(w);
      continue;
    }
    batch& b = out_batches[to];
    b.keys.push_back(w);
    if (b.expl.size() + b.keys.size() >= kBatchWords) send_batch(to);
  }
}

// How many of the derivatives of tour g (from 0) come up to and with a report moment that
// falls within the tour; 0 if none does.
int up_to_moment(uint64_t g) {
  const uint64_t due = derivatives_to_report(kTourDerivatives * g);
  return due <= kTourDerivatives ? static_cast<int>(due) : 0;
}

// The interval of tour g's first derivative.
uint64_t interval_of_tour(uint64_t g) {
  return interval_of(kTourDerivatives * g + 1);
}

// Routes tour g of unit u; false if it belongs to an interval not yet being counted.
bool route_tour(const uint32_t* e, uint64_t g, const unit& u) {
  if (target != 0 && g >= target) return true;  // never counted by any report
  if (interval_of_tour(g) > current) return false;
  const int before = up_to_moment(g);
  const bool split = before != 0;
  if (g == 0) {
    std::vector<uint64_t>& c = out_control[0];
    c.push_back(kFirst);
    for (int i = 0; i < 8; ++i) {
      uint64_t word;
      std::memcpy(&word, u.first + 8 * i, 8);
      c.push_back(word);
    }
  }
  const int n = split ? before : kTourSquares;
  for (int d = 0; d < direct_tables; ++d) {
    const uint32_t tag = uint32_t(direct_table(d)) << kHashSizeInBits;
    const uint32_t* slots = direct_slots(e, d);
    for (int i = 0; i < n; ++i) put_explicit(tag | slots[i]);
    for (int i = n; i < kTourSquares; ++i) late.push_back(tag | slots[i]);
  }
  const uint32_t* keys = e + kKeysAt;
  for (int f = 0; f < 4; ++f) {
    if (!split) {
      put_key(f, keys[f]);
      continue;
    }
    const uint32_t tag = uint32_t(f + 1) << kHashSizeInBits;
    for (int i = 0; i < n; ++i) put_explicit(tag | (keys[f] ^ hasher->offsets[f][i]));
    for (int i = n; i < kTourSquares; ++i) late.push_back(tag | (keys[f] ^ hasher->offsets[f][i]));
  }
  if (split || (target != 0 && g == target - 1)) control(0, {kCrossed, g});
  return true;
}

// Routes what unit u has handed over, up to `budget` tours; false if it had to stop early.
bool route_unit(unit& u, int& budget) {
  mu.lock();
  chunk* c = u.ready.empty() ? nullptr : u.ready.front();
  mu.unlock();
  while (c != nullptr) {
    while (u.at < c->n) {
      if (budget <= 0) return false;
      if (!route_tour(c->entry(u.at), u.prefix + u.routed, u)) return true;  // held back
      ++u.at;
      ++u.routed;
      --budget;
    }
    mu.lock();
    u.ready.pop_front();
    spare.push_back(c);
    if (chunk_waiters > 0) freed.notify_all();
    c = u.ready.empty() ? nullptr : u.ready.front();
    mu.unlock();
    u.at = 0;
  }
  return true;
}

// Routes every unit with a prefix; true if nothing routable is left.
bool route(int budget, bool& progressed) {
  if (sends.size() > kMaxSends) return false;
  const int start = budget;
  bool all = true;
  for (size_t i = 0; i < prefixed.size();) {
    unit& u = *prefixed[i];
    all &= route_unit(u, budget);
    mu.lock();
    bool whole = u.finished && u.ready.empty() && u.routed == u.tours;
    mu.unlock();
    whole &= u.done_sent;  // rank 0 has been told of it
    if (whole) {
      units.erase(u.id);
      delete &u;
      prefixed[i] = prefixed.back();
      prefixed.pop_back();
      progressed = true;
      continue;
    }
    ++i;
  }
  progressed |= budget != start;
  if (filling_set->n > kQueuedLimit) drain_start();
  return all;
}

// ---- Reports.

void start_report() {
  drain();
  int n = pool_size();
  if (n == 0 || n > kMaxThreads) n = 1;
  if (n == 1) {
    scan_share(0, 1, nullptr);
  } else {
    pool_post(scan_share, nullptr);
    pool_wait();
  }
  for (int f = 0; f < tables_in_use; ++f) {
    parts_in[f] = {0, tables[f].max_collisions, 0, 0};
    fold_into(parts_in[f], worker_parts[f], n);
  }
  mpi_check(MPI_Iallreduce(parts_in, parts_out, tables_in_use, part_type, fold_op, MPI_COMM_WORLD,
                           &reduction),
            "MPI_Iallreduce");
  reducing = true;
}

void finish_report() {
  reducing = false;
  for (int f = 0; f < tables_in_use; ++f) {
    tables[f].free_slots = parts_out[f].free_slots;
    tables[f].max_collisions = parts_out[f].max;
    tables[f].slots_at_max = parts_out[f].at_max;
    tables[f].pairs = parts_out[f].pairs;
  }
  if (me == 0) {
    print_report(report_count(current));
    ++lead.printed;
  }
  ++current;
  sealed_sent = false;
  sealed_from = sealed_early;
  sealed_early = 0;
  std::vector<uint32_t> held;
  held.swap(late);
  for (uint32_t w : held) put_explicit(w);
}

void print_first(const uint64_t* words) {
  uint8_t bytes[kTourSquares];
  std::memcpy(bytes, words, kTourSquares);
  int32_t squares[kTourSquares];
  for (int i = 0; i < kTourSquares; ++i) squares[i] = bytes[i];
  print_first_tour(*counted, squares);
  lead.first_printed = true;
}

// ---- Rank 0: dealing, prefixes, seals and the end.

// The next unit's path and its length. A path already as deep as the units (a test's) is
// one unit by itself.
bool next_path(int32_t* path, int& len) {
  if (lead.cut_done) return false;
  if (!lead.whole) {
    int32_t n = kSplit;
    lead.cut_done = !lead.cut.next(path, &n);
    len = n;
    return !lead.cut_done;
  }
  std::memcpy(path, lead.path, sizeof lead.path);
  len = lead.len;
  lead.cut_done = true;
  return true;
}

void deal(int to, uint64_t want) {
  for (uint64_t i = 0; i < want; ++i) {
    int32_t path[kTourSquares] = {};
    int len = 0;
    if (!next_path(path, len)) {
      control(to, {kNoMore});
      return;
    }
    uint64_t words[8] = {};
    auto* bytes = reinterpret_cast<uint8_t*>(words);
    for (int s = 0; s < len; ++s) bytes[s] = static_cast<uint8_t>(path[s]);
    control(to, {kUnit, lead.dealt, uint64_t(len), words[0], words[1], words[2], words[3], words[4],
                 words[5], words[6], words[7]});
    lead.owner.push_back(to);
    lead.count.push_back(-1);
    ++lead.dealt;
  }
}

void advance_head() {
  while (true) {
    if (lead.head < lead.dealt && !lead.prefix_sent_head) {
      control(lead.owner.front(), {kPrefix, lead.head, lead.before});
      lead.prefix_sent_head = true;
    }
    if (lead.count.empty() || lead.count.front() < 0) return;
    lead.before += static_cast<uint64_t>(lead.count.front());
    lead.count.pop_front();
    lead.owner.pop_front();
    ++lead.head;
    lead.prefix_sent_head = false;
  }
}

void stop_all(uint64_t kind) {
  for (int r = 0; r < ranks; ++r) control(r, {kStop, kind, lead.before});
  lead.stopped = true;
}

void check_end() {
  if (lead.stopped) return;
  if (target != 0 && (lead.reached || lead.before >= target)) {
    if (lead.first_printed && lead.printed >= reports_within(target)) stop_all(1);
    return;
  }
  if (!lead.cut_done || lead.head != lead.dealt) return;
  if ((lead.before == 0 || lead.first_printed) && lead.printed >= reports_within(lead.before))
    stop_all(0);
}

// ---- Incoming messages.

void on_control(int from, const uint64_t* w, int n) {
  for (int i = 0; i < n;) {
    switch (w[i]) {
      case kAsk:
        deal(from, w[i + 1]);
        i += 2;
        break;
      case kDone: {
        const uint64_t id = w[i + 1];
        lead.count[id - lead.head] = static_cast<int64_t>(w[i + 2]);
        i += 3;
        break;
      }
      case kCrossed: {
        const uint64_t g = w[i + 1];
        if (target != 0 && g == target - 1) lead.reached = true;
        if (up_to_moment(g) != 0) {
          for (int r = 0; r < ranks; ++r) control(r, {kSeal, interval_of_tour(g)});
        }
        i += 2;
        break;
      }
      case kFirst:
        print_first(w + i + 1);
        i += 9;
        break;
      case kUnit: {
        unit* u = new unit;
        u->id = w[i + 1];
        u->len = static_cast<int>(w[i + 2]);
        const auto* bytes = reinterpret_cast<const uint8_t*>(w + i + 3);
        for (int s = 0; s < u->len; ++s) u->path[s] = bytes[s];
        units[u->id] = u;
        if (asked > 0) --asked;
        mu.lock();
        queue.push_back(u);
        if (unit_waiters > 0) dealt.notify_one();
        mu.unlock();
        i += 11;
        break;
      }
      case kNoMore:
        asked = 0;
        mu.lock();
        no_more = true;
        dealt.notify_all();
        mu.unlock();
        i += 1;
        break;
      case kPrefix: {
        auto it = units.find(w[i + 1]);
        if (it == units.end()) mpi_fail("a prefix for a unit this rank does not hold");
        it->second->prefixed = true;
        it->second->prefix = w[i + 2];
        prefixed.push_back(it->second);
        mu.lock();
        it->second->has_prefix = true;
        if (chunk_waiters > 0) freed.notify_all();
        mu.unlock();
        i += 3;
        break;
      }
      case kSeal:
        if (w[i + 1] != current && !(reducing && w[i + 1] == current + 1))
          mpi_fail("a seal of another report interval");
        seals_asked = w[i + 1] + 1;
        i += 2;
        break;
      case kStop:
        stop_seen = true;
        stop_kind = w[i + 1];
        stop_tours = w[i + 2];
        i += 3;
        break;
      default:
        mpi_fail("an unknown control record");
    }
  }
}

std::vector<uint64_t> in64;
std::vector<uint32_t> in32;

bool discarding;  // the run is over: what still arrives is dropped

bool receive() {
  bool any = false;
  while (true) {
    int flag = 0;
    MPI_Status st;
    mpi_check(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st), "MPI_Iprobe");
    if (!flag) return any;
    any = true;
    int n = 0;
    if (st.MPI_TAG == kTagControl) {
      mpi_check(MPI_Get_count(&st, MPI_UINT64_T, &n), "MPI_Get_count");
      in64.resize(n);
      mpi_check(MPI_Recv(in64.data(), n, MPI_UINT64_T, st.MPI_SOURCE, kTagControl, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE),
                "MPI_Recv");
      if (!discarding) on_control(st.MPI_SOURCE, in64.data(), n);
    } else {
      mpi_check(MPI_Get_count(&st, MPI_UINT32_T, &n), "MPI_Get_count");
      in32.resize(n);
      mpi_check(MPI_Recv(in32.data(), n, MPI_UINT32_T, st.MPI_SOURCE, kTagData, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE),
                "MPI_Recv");
      if (!discarding) apply_batch(in32.data(), n);
    }
  }
}

// Finished units to rank 0, and more units asked for when few are left to walk.
bool local_events() {
  bool any = false;
  std::vector<unit*> done;
  size_t waiting;
  bool more;
  mu.lock();
  done.swap(finished);
  waiting = queue.size();
  more = !no_more;
  mu.unlock();
  for (unit* u : done) {
    control(0, {kDone, u->id, u->tours});
    u->done_sent = true;
    any = true;
  }
  const size_t low = 32 * static_cast<size_t>(threads), high = 128 * static_cast<size_t>(threads);
  if (more && waiting + asked < low && units.size() + high < kUnitsLive) {
    const size_t want = high - waiting - asked;
    control(0, {kAsk, want});
    asked += want;
    any = true;
  }
  return any;
}

void idle() {
  timespec ts{0, 20000};
  nanosleep(&ts, nullptr);
}

// ---- The engine's three steps.

// Every rank maps the whole table, as hoppath does, and touches only its own buckets; the run
// goes on only if every rank has its table.
bool allocate(slot_table& table) {
  const bool mine = map_slot_table(table);
  int ok = mine, all = 0;
  mpi_check(MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD), "MPI_Allreduce");
  return all != 0;
}

void start(const play_state&, const tally&) {
  mpi_check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
  mpi_check(MPI_Comm_rank(MPI_COMM_WORLD, &me), "MPI_Comm_rank");
  if (ranks > kBuckets) mpi_fail("more ranks than buckets of a table (1024)");
  tour_slots_init();
  hasher = &fast_hasher();
  sh = make_share(ranks, me, hasher->offsets);
  out_batches.resize(ranks);
  out_control.resize(ranks);
  threads = std::clamp(*threads_wanted, 1, kMaxThreads);
  entry_words = kAddedAt + kTourSquares * added_count;
  direct_tables = 1 + added_count;
  pool_start(threads);
  parts = pool_size() < 1 ? 1 : pool_size();
  const int span = sh.hi - sh.lo;
  part_of.resize(span);
  for (int w = 0; w < parts; ++w) {
    for (int b = span * w / parts; b < span * (w + 1) / parts; ++b) part_of[b] = w;
  }
  // The parts travel as their bytes: the ranks are one build of one program, and fold_reduce
  // reads them as parts. Pairs are 128 bits, which MPI has no type for.
  mpi_check(MPI_Type_contiguous(sizeof(scan_part), MPI_BYTE, &part_type), "MPI_Type_contiguous");
  mpi_check(MPI_Type_commit(&part_type), "MPI_Type_commit");
  mpi_check(MPI_Op_create(fold_reduce, 1, &fold_op), "MPI_Op_create");
}

bool search(play_state& s, tally& t, int32_t square) {
  counted = &t;
  target = s.tours_target;
  std::memcpy(lead.path, s.moves, sizeof(int32_t) * s.k);
  lead.path[s.k] = square;
  lead.len = s.k + 1;
  lead.whole = lead.len >= kSplit;
  if (me == 0 && !lead.whole) lead.cut.begin(lead.path, lead.len);
  if (me == 0) progress_start(target);

  const size_t n_chunks = static_cast<size_t>(threads) * kChunksPerThread;
  const size_t chunk_words = size_t(kChunkTours) * entry_words;
  static std::vector<chunk> chunks(n_chunks);
  auto* words = static_cast<uint32_t*>(map_huge(sizeof(uint32_t) * chunk_words * n_chunks));
  if (words == nullptr) mpi_fail("no memory for the search threads' chunks");
  for (size_t i = 0; i < n_chunks; ++i) {
    chunks[i].words = words + chunk_words * i;
    spare.push_back(&chunks[i]);
  }
  thread_cache = kCacheBudget / threads;
  mu.lock();
  const int started = start_threads(threads, size_t{256} << 10, search_main);
  mu.unlock();
  if (started == 0) mpi_fail("no search thread could be started");

  while (!stop_seen) {
    bool progressed = receive();
    progressed |= local_events();
    const bool all = route(kRouteBudget, progressed);
    if (seals_asked > current && !sealed_sent && all && route(1 << 30, progressed)) {
      for (int r = 0; r < ranks; ++r) {
        if (r == me) continue;
        send_batch(r);
        send_data(r, {kSealed, static_cast<uint32_t>(current), 0, 0});
      }
      ++sealed_from;
      sealed_sent = true;
      progressed = true;
    }
    // Rank 0 takes part in a report only once the first tour is out, so that the report
    // cannot come before it: the tour was sent long before the report's last increments.
    if (!reducing && sealed_from == ranks && (me != 0 || lead.first_printed)) {
      start_report();
      progressed = true;
    }
    if (reducing) {
      int done = 0;
      mpi_check(MPI_Test(&reduction, &done, MPI_STATUS_IGNORE), "MPI_Test");
      if (done) {
        finish_report();
        progressed = true;
      }
    }
    if (me == 0) {
      const uint64_t shown = lead.before;
      advance_head();
      // The tours of the units finished in order: those the run has counted, or will have
      // once they are routed. The same progress as hoppath's, on rank 0 alone.
      if (lead.before / kProgressEvery != shown / kProgressEvery) progress_update(lead.before);
      check_end();
    }
    flush_control();
    progressed |= test_sends();
    if (!progressed) idle();
  }
  // The search threads are left where they are: the process ends with the run.
  stopping.store(true);
  mu.lock();
  dealt.notify_all();
  mu.unlock();
  // Every rank leaves once all have stopped and every send is complete; until then each
  // keeps receiving, so that no send waits for a rank that has left.
  discarding = true;
  if (reducing) mpi_check(MPI_Wait(&reduction, MPI_STATUS_IGNORE), "MPI_Wait");
  flush_control();
  while (!sends.empty()) {
    receive();
    test_sends();
  }
  MPI_Request all_stopped;
  mpi_check(MPI_Ibarrier(MPI_COMM_WORLD, &all_stopped), "MPI_Ibarrier");
  for (int done = 0; !done;) {
    receive();
    mpi_check(MPI_Test(&all_stopped, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (!done) idle();
  }
  if (stop_kind == 1) return true;
  // Exhausted: play's calls, which the search does not count, counted once on rank 0 by the
  // walk that counts them; the path as it was.
  if (me == 0) s.jumps += count_calls(lead.path, lead.len).calls;
  s.tours += stop_tours;
  set_path(s, lead.path, lead.len - 1);
  return false;
}

}  // namespace

engine mpi_engine(const int* n) {
  threads_wanted = n;
  return {allocate, start, search, nullptr};
}

}  // namespace hoppath
