#include "engine/parallel.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "base/thread.h"
#include "collisions/counter.h"
#include "engine/fast.h"
#include "engine/tally.h"
#include "report/moment.h"
#include "search/play.h"
#include "search/split.h"
#include "search/walk.h"
#include "search/walk_cache.h"
#include "tour/tour.h"

namespace hoppath {

// How the work is cut and put back together.
//
// Units (search/split.h) are cut from the top of the tree in play's order by one shared
// splitter, which walks only the nodes above them (about 0.01% of all calls). Numbered in that
// order, the units' tours, concatenated, are play's tours in play's order.
//
// A thread hands the tours of its unit over in chunks, as 64 squares each. The calling thread
// takes unit 0's chunks, then unit 1's, and so on, in play's order. A chunk that holds
// neither the first tour, the target nor a report moment goes whole to the counting workers
// (collisions/counter.h), which hash and count it in any order; the others are counted a tour
// at a time, as the single-threaded engine does, once everything before them is counted. So
// reports and the target fall on exactly the same derivative and tour. Each thread owns
// kChunksPerThread chunks and waits when all are handed over: memory stays bounded however
// large a unit is, and the chunks of the unit being counted always come back, so the
// hand-over cannot deadlock.
//
// Chunks hold squares only, 16 KiB for 256 tours: with the slots in them as well (1.3 KiB a
// tour) a thread could run only a few hundred tours ahead, and every thread but the one on a
// large unit soon waited for it.
namespace {

constexpr int kChunkTours = 256;
constexpr int kChunksPerThread = 16;
constexpr int kUnitsAhead = 1024;  // units handed out but not yet counted, at most
constexpr int kMaxThreads = 64;
constexpr size_t kCacheBudget = size_t{48} << 20;  // all threads' subtree caches together

struct entry {
  uint8_t squares[kTourSquares];
};

struct chunk {
  int n;
  int owner;
  entry tours[kChunkTours];
};

struct unit {
  int32_t path[kSplit];
  uint64_t jumps;  // calls below the unit's node, its own included
  bool done;
  chunk* ready[kChunksPerThread];  // handed over, not yet counted, in order
  int head, tail;
};

struct searcher {
  chunk* spare[kChunksPerThread];
  int spares;
  pthread_cond_t returned;
};

pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t progress = PTHREAD_COND_INITIALIZER;  // a chunk handed over, a unit done or cut
pthread_cond_t room = PTHREAD_COND_INITIALIZER;      // a unit counted
splitter cut;
unit* units;
searcher* searchers;
chunk* chunks;
uint64_t handed_out;  // units cut so far
uint64_t counted;     // units counted so far
int live;             // search threads still running

thread_local int self;
thread_local chunk* filling;
thread_local unit* mine;

chunk* take_spare() {
  searcher& me = searchers[self];
  pthread_mutex_lock(&mu);
  while (me.spares == 0) pthread_cond_wait(&me.returned, &mu);
  chunk* c = me.spare[--me.spares];
  pthread_mutex_unlock(&mu);
  c->n = 0;
  return c;
}

// With mu held.
void hand_over(chunk* c) {
  mine->ready[mine->tail++ % kChunksPerThread] = c;
  pthread_cond_signal(&progress);
}

void found_tour() {
  entry& e = filling->tours[filling->n++];
  for (int i = 0; i < kTourSquares; ++i) e.squares[i] = static_cast<uint8_t>(moves[i]);
  if (filling->n == kChunkTours) {
    pthread_mutex_lock(&mu);
    hand_over(filling);
    pthread_mutex_unlock(&mu);
    filling = take_spare();
  }
}

void* search_main(void* arg) {
  self = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  on_tour = found_tour;
  tours_target = 0;
  filling = take_spare();
  while (true) {
    int32_t path[kSplit];
    pthread_mutex_lock(&mu);
    while (!cut.done && handed_out - counted >= kUnitsAhead) pthread_cond_wait(&room, &mu);
    if (cut.done || !next_unit(cut, path)) {
      --live;
      pthread_cond_signal(&progress);
      pthread_mutex_unlock(&mu);
      return nullptr;
    }
    mine = &units[handed_out++ % kUnitsAhead];
    std::memcpy(mine->path, path, sizeof path);
    mine->jumps = 0;
    mine->done = false;
    mine->head = mine->tail = 0;
    pthread_mutex_unlock(&mu);

    set_path(path, kSplit - 1);
    jumps = 0;
    tours = 0;
    walk(path[kSplit - 1]);

    pthread_mutex_lock(&mu);
    const bool partial = filling->n != 0;
    if (partial) hand_over(filling);
    mine->jumps = jumps;
    mine->done = true;
    pthread_cond_signal(&progress);
    pthread_mutex_unlock(&mu);
    if (partial) filling = take_spare();
  }
}

// Gives a counted chunk back to the thread that filled it.
void give_back(void* arg) {
  chunk* c = static_cast<chunk*>(arg);
  pthread_mutex_lock(&mu);
  searcher& owner = searchers[c->owner];
  owner.spare[owner.spares++] = c;
  pthread_cond_signal(&owner.returned);
  pthread_mutex_unlock(&mu);
}

// Whether the tours of a chunk of n from here on hold the first tour, the target or a
// report moment, and must be counted one at a time.
bool eventful(int n) {
  return !first_tour_done || (tours_target != 0 && tours_target - tours <= uint64_t(n)) ||
         derivatives_to_report(derivatives) <= uint64_t{kTourSquares} * n;
}

// Counts the chunk's tours and gives the chunk back; true if the target is met.
bool count_chunk(chunk& c, void (*tick)()) {
  const int n = c.n;  // once handed to the workers the chunk may be given back and refilled
  if (!eventful(n)) {
    count_tours({c.tours[0].squares, sizeof(entry), n, give_back, &c});
    derivatives += uint64_t{kTourSquares} * n;
    for (int t = 0; t < n; ++t) {
      ++tours;
      tick();
    }
    return false;
  }
  for (int t = 0; t < c.n; ++t) {
    const entry& e = c.tours[t];
    for (int i = 0; i < kTourSquares; ++i) moves[i] = e.squares[i];
    ++tours;
    uint32_t slots[kFunctions][kTourSquares];
    tour_slots(moves, slots);
    commit_tour(moves, slots);
    tick();
    if (tours == tours_target) return true;
  }
  give_back(&c);
  return false;
}

thread_local void (*alone_tick)();

void alone_tour() {
  fast_tour();
  alone_tick();
}

bool alone(int32_t start, void (*tick)()) {
  alone_tick = tick;
  on_tour = alone_tour;
  return walk(start);
}

// The memory of the search threads, once none is left.
void release_searchers(int threads) {
  for (int t = 0; t < threads; ++t) pthread_cond_destroy(&searchers[t].returned);
  std::free(chunks);
  std::free(searchers);
  std::free(units);
  chunks = nullptr;
  searchers = nullptr;
  units = nullptr;
}

int start_searchers(int threads) {
  units = static_cast<unit*>(std::calloc(kUnitsAhead, sizeof(unit)));
  searchers = static_cast<searcher*>(std::calloc(threads, sizeof(searcher)));
  chunks = static_cast<chunk*>(std::malloc(sizeof(chunk) * kChunksPerThread * threads));
  if (units == nullptr || searchers == nullptr || chunks == nullptr) {
    release_searchers(0);
    return 0;
  }
  for (int t = 0; t < threads; ++t) {
    pthread_cond_init(&searchers[t].returned, nullptr);
    for (int c = 0; c < kChunksPerThread; ++c) {
      chunk* p = &chunks[t * kChunksPerThread + c];
      p->owner = t;
      searchers[t].spare[searchers[t].spares++] = p;
    }
  }
  set_cache_budget(kCacheBudget / threads);
  pthread_mutex_lock(&mu);  // the threads wait for live to be set
  const int started = start_threads(threads, size_t{256} << 10, search_main);
  live = started;
  pthread_mutex_unlock(&mu);
  if (started == 0) release_searchers(threads);
  return started;
}

}  // namespace

bool parallel_walk(int32_t start, int threads, void (*tick)()) {
  if (threads > kMaxThreads) threads = kMaxThreads;
  // The splitter starts where play(start) would, below the path already taken.
  if (threads < 1 || k + 1 >= kSplit) return alone(start, tick);
  split_begin(cut, moves, k, start);
  const int32_t base = k;
  handed_out = counted = 0;
  if (start_searchers(threads) == 0) return alone(start, tick);

  uint64_t unit_jumps = 0;
  for (uint64_t n = 0;; ++n) {
    unit& u = units[n % kUnitsAhead];
    pthread_mutex_lock(&mu);
    while (true) {
      if (n >= handed_out) {
        if (cut.done && live == 0) {
          pthread_mutex_unlock(&mu);
          // Every unit counted and every search thread gone: the subtree is exhausted, and the
          // path is as it was. The workers may still be reading chunks.
          counter_flush();
          release_searchers(threads);
          jumps += cut.calls + unit_jumps;
          set_path(cut.path, base);
          return false;
        }
      } else if (u.head != u.tail) {
        chunk* c = u.ready[u.head++ % kChunksPerThread];
        pthread_mutex_unlock(&mu);
        if (count_chunk(*c, tick)) return true;
        pthread_mutex_lock(&mu);
        continue;
      } else if (u.done) {
        unit_jumps += u.jumps;
        counted = n + 1;
        pthread_cond_broadcast(&room);
        pthread_mutex_unlock(&mu);
        break;
      }
      pthread_cond_wait(&progress, &mu);
    }
  }
}

}  // namespace hoppath
