#include "collisions/counter.h"

#include <pthread.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "collisions/fast_tour.h"
#include "collisions/huge.h"
#include "collisions/packed.h"
#include "collisions/pool.h"

namespace hoppath {
namespace {

// Each worker has a room per bucket. Rooms are written a cache line at a time: a bucket's
// next line is assembled in a staging line that stays in cache and is then written out whole,
// past the caches. A plain store into the room would first fetch its line from memory, and
// with thousands of lines being written at once those fetches were the whole cost.
constexpr uint32_t kLine = 32;  // offsets per cache line
constexpr int kBucketsAll = kFunctions * kBuckets;
constexpr int kMaxWorkers = 8;
constexpr int kQueue = 1024;  // at least every chunk that can be handed over at once

struct worker {
  uint16_t (*staged)[kLine];  // [kBucketsAll]
  uint32_t* fill;             // [kBucketsAll], offsets queued per bucket
  uint16_t* rooms;            // [kBucketsAll][room]
  bool nearly_full;
};

// The rooms of all workers together hold about 3 * 2^22 increments per table, and a stop
// comes when the fullest room is nearly full: measured with 8 workers from A8, rooms of
// half that size took 13% longer, and of twice that size 4% less. A room is an odd number of
// cache lines: the places being written advance together, and with a stride of
// a power of two they would share a few cache sets and evict one another. The fullness test
// runs once a line, so a room filled to limit - 1 still takes one more tour's 64.
uint32_t room, limit;
int workers;
worker crew[kMaxWorkers];

pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // a run queued, or a stop called
pthread_cond_t idle = PTHREAD_COND_INITIALIZER;  // a run finished, or a stop over
pthread_barrier_t barrier;
tour_run queue[kQueue];
uint64_t head, tail;
int busy;              // runs being sorted
bool stopping;         // all workers are to stop and apply their rooms
uint64_t stops_asked;  // by counter_flush
uint64_t stops_seen;   // stops_asked when the current stop began
uint64_t stops_done;   // the latest counter_flush stop that is over
int claimed;           // buckets taken during the current stop
bool pending;          // runs queued since the last flush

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

void sort_tour(worker& me, const uint32_t* slots) {
  for (int f = 0; f < kFunctions; ++f) {
    for (int i = 0; i < 64; ++i) {
      const uint32_t s = slots[f * 64 + i];
      const uint32_t q = f * kBuckets + (s >> kBucketBits);
      uint32_t& n = me.fill[q];
      me.staged[q][n % kLine] = static_cast<uint16_t>(s);
      if (++n % kLine == 0) {
        write_line(&me.rooms[size_t(q) * room + n - kLine], me.staged[q]);
        me.nearly_full |= n >= limit;
      }
    }
  }
}

// Bucket q of every worker's rooms; a bucket's counters, carries included, belong to the
// worker applying it, so no increment needs to be atomic.
void apply(int q) {
  slot_table& t = tables[q / kBuckets];
  const uint32_t first = uint32_t(q % kBuckets) << kBucketBits;
  uint8_t* low = low_part(t) + first;
  for (int w = 0; w < workers; ++w) {
    const uint32_t n = crew[w].fill[q];
    const uint16_t* off = &crew[w].rooms[size_t(q) * room];
    for (uint32_t i = 0; i < n; ++i) {
      if (++low[off[i]] == 0) carry(t, first | off[i]);
    }
    crew[w].fill[q] = 0;
  }
}

// Every worker comes here once `stopping` is set: the rooms are complete once all have
// arrived, are applied by all of them, and are empty once all have left.
void stop(worker& me) {
  for (int q = 0; q < kBucketsAll; ++q) {
    const uint32_t n = me.fill[q], part = n % kLine;
    if (part != 0) std::memcpy(&me.rooms[size_t(q) * room + n - part], me.staged[q], part * 2);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed lines reach memory before the others read them
#endif
  if (pthread_barrier_wait(&barrier) == PTHREAD_BARRIER_SERIAL_THREAD) {
    pthread_mutex_lock(&mu);
    stops_seen = stops_asked;
    __atomic_store_n(&stopping, false, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&mu);
  }
  while (true) {
    const int q = __atomic_fetch_add(&claimed, 1, __ATOMIC_RELAXED);
    if (q >= kBucketsAll) break;
    apply(q);
  }
  me.nearly_full = false;
  if (pthread_barrier_wait(&barrier) == PTHREAD_BARRIER_SERIAL_THREAD) {
    claimed = 0;
    pthread_mutex_lock(&mu);
    stops_done = stops_seen;
    pthread_cond_broadcast(&idle);
    pthread_mutex_unlock(&mu);
  }
}

// With mu held.
void ask_stop() {
  __atomic_store_n(&stopping, true, __ATOMIC_RELAXED);
  pthread_cond_broadcast(&wake);
}

void hash(const uint8_t* squares, uint32_t (*slots)[64]) {
  int32_t s[64];
  for (int i = 0; i < 64; ++i) s[i] = squares[i];
  tour_slots(s, slots);
}

void* work(void* arg) {
  worker& me = crew[reinterpret_cast<intptr_t>(arg)];
  pthread_mutex_lock(&mu);
  while (true) {
    if (__atomic_load_n(&stopping, __ATOMIC_RELAXED)) {
      pthread_mutex_unlock(&mu);
      stop(me);
      pthread_mutex_lock(&mu);
      continue;
    }
    if (head == tail) {
      pthread_cond_wait(&wake, &mu);
      continue;
    }
    const tour_run r = queue[head++ % kQueue];
    ++busy;
    pthread_mutex_unlock(&mu);
    for (int t = 0; t < r.tours; ++t) {
      uint32_t slots[kFunctions][64];
      hash(r.squares + t * r.stride, slots);
      sort_tour(me, slots[0]);
      if (me.nearly_full && !__atomic_load_n(&stopping, __ATOMIC_RELAXED)) {
        pthread_mutex_lock(&mu);
        ask_stop();
        pthread_mutex_unlock(&mu);
      }
      if (__atomic_load_n(&stopping, __ATOMIC_RELAXED)) stop(me);
    }
    r.done(r.arg);
    pthread_mutex_lock(&mu);
    --busy;
    pthread_cond_broadcast(&idle);
  }
  return nullptr;
}

void apply_now(const uint32_t* slots, size_t stride, int from, int to) {
  for (int f = 0; f < kFunctions; ++f) {
    for (int i = from; i < to; ++i) bump(tables[f], slots[f * stride + i]);
  }
}

}  // namespace

int counter_start(int n, uint32_t rooms_per_bucket) {
  n = std::min(n, kMaxWorkers);
  if (n <= 0 || workers != 0) return workers;
  const uint32_t lines = ((rooms_per_bucket / n + 64) / kLine + 1) | 1;
  room = lines * kLine;
  limit = room - 64;
  const size_t staged = sizeof(uint16_t) * kLine * kBucketsAll;
  const size_t fill = sizeof(uint32_t) * kBucketsAll;
  const size_t rooms = sizeof(uint16_t) * room * kBucketsAll;
  auto* p = static_cast<unsigned char*>(map_huge((staged + fill + rooms) * n));
  if (p == nullptr) return 0;
  for (int w = 0; w < n; ++w, p += staged + fill + rooms) {
    crew[w].staged = reinterpret_cast<uint16_t(*)[kLine]>(p);
    crew[w].fill = reinterpret_cast<uint32_t*>(p + staged);
    crew[w].rooms = reinterpret_cast<uint16_t*>(p + staged + fill);
  }
  pthread_mutex_lock(&mu);  // the workers wait for the barrier
  const int started = start_threads(n, size_t{64} << 10, work);
  if (started > 0) pthread_barrier_init(&barrier, nullptr, started);
  workers = started;
  pthread_mutex_unlock(&mu);
  return started;
}

void count(const uint32_t (*slots)[64], int from, int to) {
  counter_flush();
  apply_now(slots[0], 64, from, to);
}

void count_tours(const tour_run& r) {
  if (workers == 0) {
    for (int t = 0; t < r.tours; ++t) {
      uint32_t slots[kFunctions][64];
      hash(r.squares + t * r.stride, slots);
      apply_now(slots[0], 64, 0, 64);
    }
    r.done(r.arg);
    return;
  }
  pthread_mutex_lock(&mu);
  while (tail - head == kQueue) pthread_cond_wait(&idle, &mu);
  queue[tail++ % kQueue] = r;
  pending = true;
  pthread_cond_signal(&wake);
  pthread_mutex_unlock(&mu);
}

void counter_flush() {
  if (!pending) return;
  pthread_mutex_lock(&mu);
  while (head != tail || busy != 0) pthread_cond_wait(&idle, &mu);
  const uint64_t mine = ++stops_asked;
  ask_stop();
  while (stops_done < mine) pthread_cond_wait(&idle, &mu);
  pthread_mutex_unlock(&mu);
  pending = false;
}

}  // namespace hoppath
