// Who owns what. The calling thread (the engine's) queues runs, flushes, and owns `held`.
// Each worker owns its `crew` entry between stops. During a stop, which every worker enters
// (the barriers), the buckets are claimed one at a time: a bucket's counters and carry marks
// belong to the worker that claimed it, and every worker's rooms are read by all. The queue,
// `busy` and the stop bookkeeping are guarded by `mu`; `stopping` is read without it, as a
// hint checked once a tour, and `claimed` is taken by atomic increments. The workers never
// end: they stay parked on `mu`'s conditions until the process ends, which is why those live
// in storage that is never destroyed. The rooms' sizes, `directs` and the hasher are set
// before the workers start and only read after. Started with counter_start_here, the calling
// thread is the one worker and there are no others.
#include "collisions/counter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/huge.h"
#include "base/thread.h"
#include "collisions/packed.h"

namespace hoppath {
namespace {

// What the workers queue, per bucket of each table.
//
// FNV1A_Vandrel and each added function: the offset of each derivative's slot in its bucket,
// 64 a tour. These are the direct tables, each with rooms of its own.
//
// The CRCs: one key per tour and table (tour_hasher), 4 a tour instead of 256. Derivative i
// lands in slot key ^ offsets[f][i], so the keys whose bucket is b ^ (offset_i >> 16)
// send their derivative i to bucket b, at offset (key ^ offset_i) & 0xFFFF. Applying bucket
// b means 64 passes, one per i, over the keys of one bucket each; every pass stays inside
// the 64 KiB of b. Keys take so little room that they are applied only at a flush, once a
// report interval, unless their rooms fill first.
//
// Rooms are written a cache line at a time: a bucket's next line is assembled in a staging
// line that stays in cache and is then written out whole, past the caches. A plain store
// into the room would first fetch its line from memory, and with thousands of lines being
// written at once those fetches were the whole cost.
constexpr uint32_t kLine = 32;  // offsets per cache line
constexpr int kMaxWorkers = 8;
constexpr int kQueue = 4096;  // at least every chunk that can be handed over at once
constexpr int kMaxDirect = 1 + kMaxAdded;

// Direct table d is table 0 (FNV1A_Vandrel) for d = 0 and added function d - 1 after that.
int table_of(int d) {
  return d == 0 ? 0 : kFunctions + d - 1;
}

struct direct_rooms {
  uint16_t (*staged)[kLine];  // [kBuckets]
  uint32_t* fill;             // [kBuckets], offsets queued per bucket
  uint16_t* rooms;            // [kBuckets][room]
};

struct worker {
  direct_rooms direct[kMaxDirect];
  uint32_t* key_fill[4];  // [kBuckets], keys queued per bucket
  uint16_t* keys[4];      // [kBuckets][key_room]
  bool rooms_full, keys_full;
};

// A direct table's room is an odd number of cache lines: the places being written advance
// together, and with a stride of a power of two they would share a few cache sets and evict
// one another. The fullness test runs once a line, at limit: a room below it still takes one
// more tour. A key room is full when it has no place left.
uint32_t room, limit, key_room;
bool keys_every_stop;
int workers;
int directs = 1;  // direct tables: 1 + the added functions
worker crew[kMaxWorkers];
tour_hasher hasher;

struct control {
  std::mutex mu;
  std::condition_variable wake;  // a run queued, or a stop called
  std::condition_variable idle;  // a run finished, or a stop over
};
control& ctl = *new control;

// The two barriers of a stop; each finishes with its bookkeeping on one worker while the
// others wait.
void stop_begun() noexcept;
void stop_over() noexcept;
std::barrier<void (*)() noexcept>* begun;
std::barrier<void (*)() noexcept>* over;

tour_run queue[kQueue];
uint64_t head, tail;
int busy;                    // runs being sorted
std::atomic<bool> stopping;  // all workers are to stop and apply their rooms
bool flushing;               // the stop is counter_flush's, and leaves every room empty
uint64_t stops_asked;        // by counter_flush
uint64_t stops_seen;         // stops_asked when the current stop began
uint64_t stops_done;         // the latest counter_flush stop that is over
std::atomic<int> claimed;    // buckets taken during the current stop

// Increments passed to count, held until the next flush: a run that ends before it (a8 1,
// say) never touches the tables, and 64 random increments no longer make the kernel zero
// 2 MiB pages of them on the spot.
constexpr int kHeld = 256 * 64;  // a chunk of tours
uint32_t held_slots[kMaxFunctions][kHeld];
int held;
bool pending;  // runs queued since the last flush
bool here;     // one worker's rooms, filled and applied on the calling thread

void write_line(uint16_t* to, const uint16_t* from) {
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to) + i,
                     _mm_load_si128(reinterpret_cast<const __m128i*>(from) + i));
  }
#else
  std::memcpy(to, from, kLine * sizeof(uint16_t));
#endif
}

// A chunk's squares as the hashes take them.
void widen(const uint8_t* squares, int32_t* s) {
  for (int i = 0; i < 64; ++i) s[i] = squares[i];
}

void sort_tour(worker& me, const uint8_t* squares) {
  int32_t s[64];
  widen(squares, s);
  uint32_t slots[kMaxDirect][64], keys[4];
  hasher.keys(s, slots[0], keys, slots + 1);
  for (int d = 0; d < directs; ++d) {
    direct_rooms& r = me.direct[d];
    for (int i = 0; i < 64; ++i) {
      const uint32_t b = slots[d][i] >> kBucketBits;
      uint32_t& n = r.fill[b];
      r.staged[b][n % kLine] = static_cast<uint16_t>(slots[d][i]);
      if (++n % kLine == 0) {
        write_line(&r.rooms[b * room + n - kLine], r.staged[b]);
        me.rooms_full |= n >= limit;
      }
    }
  }
  // Four stores a tour need no staging.
  for (int f = 0; f < 4; ++f) {
    const uint32_t q = keys[f] >> kBucketBits;
    uint32_t& n = me.key_fill[f][q];
    me.keys[f][q * key_room + n] = static_cast<uint16_t>(keys[f]);
    me.keys_full |= ++n == key_room;
  }
}

// Bucket b of direct table d from every worker's rooms; a bucket's counters, carries
// included, belong to the worker applying it, so no increment needs to be atomic.
void apply_direct(int d, int b) {
  slot_table& t = tables[table_of(d)];
  const uint32_t first = uint32_t(b) << kBucketBits;
  for (int w = 0; w < workers; ++w) {
    direct_rooms& r = crew[w].direct[d];
    add_offsets(t, first, &r.rooms[size_t(b) * room], r.fill[b], 0);
    r.fill[b] = 0;
  }
}

// Bucket b of CRC f. The keys stay queued until every bucket has taken what it needs.
void apply_crc(int f, int b) {
  slot_table& t = tables[f + 1];
  const uint32_t first = uint32_t(b) << kBucketBits;
  for (int i = 0; i < 64; ++i) {
    const uint32_t o = hasher.offsets[f][i];
    const uint32_t q = uint32_t(b) ^ (o >> kBucketBits);
    for (int w = 0; w < workers; ++w) {
      add_offsets(t, first, &crew[w].keys[f][size_t(q) * key_room], crew[w].key_fill[f][q],
                  static_cast<uint16_t>(o));
    }
  }
}

// Every worker comes here once `stopping` is set: the rooms are complete once all have
// arrived, are applied by all of them, and are empty once all have left.
void stop(worker& me) {
  for (int d = 0; d < directs; ++d) {
    direct_rooms& r = me.direct[d];
    for (int b = 0; b < kBuckets; ++b) {
      const uint32_t n = r.fill[b], part = n % kLine;
      if (part != 0) std::memcpy(&r.rooms[size_t(b) * room + n - part], r.staged[b], part * 2);
    }
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed lines reach memory before the others read them
#endif
  begun->arrive_and_wait();
  // Every worker reads the same flags: none changes before the next barrier.
  bool keys = flushing || keys_every_stop;
  for (int w = 0; w < workers; ++w) keys |= crew[w].keys_full;
  const int direct_items = directs * kBuckets;
  const int items = direct_items + (keys ? 4 * kBuckets : 0);
  while (true) {
    const int c = claimed.fetch_add(1, std::memory_order_relaxed);
    if (c >= items) break;
    if (c < direct_items) {
      apply_direct(c / kBuckets, c % kBuckets);
    } else {
      apply_crc((c - direct_items) / kBuckets, c % kBuckets);
    }
  }
  me.rooms_full = false;
  over->arrive_and_wait();
  if (keys) {
    for (uint32_t* fill : me.key_fill) std::fill(fill, fill + kBuckets, 0u);
    me.keys_full = false;
  }
}

void stop_begun() noexcept {
  std::lock_guard<std::mutex> lock(ctl.mu);
  stops_seen = stops_asked;
  stopping.store(false, std::memory_order_relaxed);
}

void stop_over() noexcept {
  claimed.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(ctl.mu);
  flushing = false;
  stops_done = stops_seen;
  ctl.idle.notify_all();
}

// With mu held.
void ask_stop() {
  stopping.store(true, std::memory_order_relaxed);
  ctl.wake.notify_all();
}

void* work(void* arg) {
  worker& me = crew[reinterpret_cast<intptr_t>(arg)];
  std::unique_lock<std::mutex> lock(ctl.mu);
  while (true) {
    if (stopping.load(std::memory_order_relaxed)) {
      lock.unlock();
      stop(me);
      lock.lock();
      continue;
    }
    if (head == tail) {
      ctl.wake.wait(lock);
      continue;
    }
    const tour_run r = queue[head++ % kQueue];
    ++busy;
    lock.unlock();
    for (int t = 0; t < r.tours; ++t) {
      sort_tour(me, r.squares + t * r.stride);
      if ((me.rooms_full || me.keys_full) && !stopping.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> asking(ctl.mu);
        ask_stop();
      }
      if (stopping.load(std::memory_order_relaxed)) stop(me);
    }
    r.done(r.arg);
    lock.lock();
    --busy;
    ctl.idle.notify_all();
  }
  return nullptr;
}

// Odd lines enough for `entries` queued per worker beyond the limit's margin of `margin`.
uint32_t room_for(uint32_t entries, uint32_t margin) {
  return (((entries + margin) / kLine + 1) | 1) * kLine;
}

}  // namespace

void slots_of(const tour_hasher& h, const int32_t* squares, uint32_t (*slots)[64]) {
  uint32_t keys[4];
  h.keys(squares, slots[0], keys, slots + kFunctions);
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < 64; ++i) slots[f + 1][i] = keys[f] ^ h.offsets[f][i];
  }
}

namespace {

// Rooms for n workers; false if their memory is refused.
bool make_rooms(int n, uint32_t fnv_rooms, uint32_t key_rooms) {
  keys_every_stop = key_rooms == 0;
  directs = 1 + tables_in_use - kFunctions;
  const size_t staged = sizeof(uint16_t) * kLine * kBuckets;
  const size_t fill = sizeof(uint32_t) * kBuckets;
  const size_t key_fill = sizeof(uint32_t) * kBuckets;
  size_t rooms = 0, keys = 0, each = 0;
  unsigned char* p = nullptr;
  // Under an address-space limit that leaves too little for the rooms, smaller rooms, which
  // only stop the workers more often, still beat counting on one thread.
  for (int shrink = 0; p == nullptr && shrink <= 4; ++shrink) {
    // A tour adds up to 64 offsets to one bucket of a direct table, and one key to a CRC's.
    room = room_for((fnv_rooms >> shrink) / n, 64);
    limit = room - 64;
    key_room = (key_rooms >> shrink) / n + 16;
    rooms = sizeof(uint16_t) * room * kBuckets;
    keys = (sizeof(uint16_t) * key_room * kBuckets + 63) / 64 * 64;
    each = directs * (staged + fill + rooms) + 4 * (key_fill + keys);
    p = static_cast<unsigned char*>(map_huge(each * n));
  }
  if (p == nullptr) return false;
  for (int w = 0; w < n; ++w) {
    worker& c = crew[w];
    unsigned char* at = p + each * w;
    for (int d = 0; d < directs; ++d) {
      direct_rooms& r = c.direct[d];
      r.staged = reinterpret_cast<uint16_t(*)[kLine]>(at);
      r.fill = reinterpret_cast<uint32_t*>(at += staged);
      r.rooms = reinterpret_cast<uint16_t*>(at += fill);
      at += rooms;
    }
    for (int f = 0; f < 4; ++f) {
      c.key_fill[f] = reinterpret_cast<uint32_t*>(at);
      c.keys[f] = reinterpret_cast<uint16_t*>(at += key_fill);
      at += keys;
    }
  }
  return true;
}

void make_barriers(int n) {
  begun = new std::barrier<void (*)() noexcept>(n, stop_begun);
  over = new std::barrier<void (*)() noexcept>(n, stop_over);
}

}  // namespace

int counter_start(const tour_hasher& h, int n, uint32_t fnv_rooms, uint32_t key_rooms) {
  hasher = h;
  n = std::min(n, kMaxWorkers);
  if (n <= 0 || workers != 0) return workers;
  if (!make_rooms(n, fnv_rooms, key_rooms)) return 0;
  std::lock_guard<std::mutex> lock(ctl.mu);  // the workers wait for the barriers
  // An added function is a stranger's code and may want more stack than the engine's own.
  const size_t stack = directs == 1 ? size_t{64} << 10 : size_t{1} << 20;
  const int started = start_threads(n, stack, work);
  if (started > 0) make_barriers(started);
  workers = started;
  return started;
}

bool counter_start_here(const tour_hasher& h, uint32_t fnv_rooms, uint32_t key_rooms) {
  hasher = h;
  if (workers != 0) return here;
  if (!make_rooms(1, fnv_rooms, key_rooms)) return false;
  make_barriers(1);
  workers = 1;
  here = true;
  return true;
}

void count(const uint32_t (*slots)[64], int from, int to) {
  if (held + (to - from) > kHeld) counter_flush();
  for (int f = 0; f < tables_in_use; ++f) {
    std::memcpy(&held_slots[f][held], &slots[f][from], sizeof(uint32_t) * (to - from));
  }
  held += to - from;
}

void count_tours(const tour_run& r) {
  if (here) {
    // As a worker would, with the stops on this thread.
    worker& me = crew[0];
    for (int t = 0; t < r.tours; ++t) {
      sort_tour(me, r.squares + t * r.stride);
      if (me.rooms_full || me.keys_full) stop(me);
    }
    pending = true;
    r.done(r.arg);
    return;
  }
  if (workers == 0) {
    for (int t = 0; t < r.tours; ++t) {
      int32_t s[64];
      widen(r.squares + t * r.stride, s);
      uint32_t slots[kMaxFunctions][64];
      slots_of(hasher, s, slots);
      count(slots, 0, 64);
    }
    r.done(r.arg);
    return;
  }
  std::unique_lock<std::mutex> lock(ctl.mu);
  ctl.idle.wait(lock, [] { return tail - head != kQueue; });
  queue[tail++ % kQueue] = r;
  pending = true;
  ctl.wake.notify_one();
}

void counter_flush() {
  if (pending && here) {
    {
      std::lock_guard<std::mutex> lock(ctl.mu);
      ++stops_asked;
      flushing = true;
    }
    stop(crew[0]);
    pending = false;
  } else if (pending) {
    std::unique_lock<std::mutex> lock(ctl.mu);
    ctl.idle.wait(lock, [] { return head == tail && busy == 0; });
    const uint64_t mine = ++stops_asked;
    flushing = true;
    ask_stop();
    ctl.idle.wait(lock, [mine] { return stops_done >= mine; });
    lock.unlock();
    pending = false;
  }
  // The workers are idle now.
  for (int f = 0; f < tables_in_use; ++f) {
    for (int i = 0; i < held; ++i) bump(tables[f], held_slots[f][i]);
  }
  held = 0;
}

}  // namespace hoppath
