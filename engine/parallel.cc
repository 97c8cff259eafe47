// Who owns what. The calling thread (the engine's) counts, in order, and owns `counted` and the
// tally; each search thread owns its unit (`mine`) while it walks and the chunk it fills. The
// splitter, the units' hand-over queues, the spare chunks and `handed_out` and `live` are
// guarded by `ctl.mu`. A chunk handed over belongs to the calling thread, and to the counting
// workers once passed on, until it is given back to its owner.
#include "engine/parallel.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/thread.h"
#include "collisions/counter.h"
#include "engine/fast.h"
#include "engine/tally.h"
#include "report/moment.h"
#include "search/calls.h"
#include "search/play.h"
#include "search/split.h"
#include "search/tour_cache.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {

// How the work is cut and put back together.
//
// Units (search/split.h) are cut from the top of the tree in play's order by one shared
// splitter, which walks only the nodes above them. Numbered in that order, the units' tours,
// concatenated, are play's tours in play's order. Each search thread walks its units with the
// fast search (search/tour_search.h) and a completions cache of its own: threads that shared
// one would wait on one another's lines, and a unit's subtrees recur mostly within the unit
// and its neighbours. Play's calls are counted only if the search is exhausted, by one walk
// that counts them (search/calls.h).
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
// 64 chunks, 16,384 tours: enough for a thread to go on searching through most of a report's
// flush. On 8 processors a8 65536 took 1.38 s against 1.51 s with 16 (best of three each).
constexpr int kChunksPerThread = 64;
constexpr int kUnitsAhead = 1024;  // units handed out but not yet counted, at most
constexpr int kMaxThreads = 64;
// All threads' completions caches together, and the most one thread takes.
constexpr size_t kCacheBudget = size_t{64} << 20;
constexpr size_t kThreadCacheBudget = size_t{24} << 20;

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
  bool done;
  chunk* ready[kChunksPerThread];  // handed over, not yet counted, in order
  int head, tail;
};

struct searcher {
  chunk* spare[kChunksPerThread];
  int spares;
  std::condition_variable returned;
};

// Search threads left behind by a run that met its target stay parked on these until the
// process ends, so they live in storage that is never destroyed.
struct control {
  std::mutex mu;
  std::condition_variable progress;  // a chunk handed over, a unit done or cut
  std::condition_variable room;      // a unit counted
};
control& ctl = *new control;
splitter cut;
unit* units;
searcher* searchers;
chunk* chunks;
uint64_t handed_out;  // units cut so far
uint64_t counted;     // units counted so far
int live;             // search threads still running
bool cut_done;        // the splitter has no unit left
size_t thread_cache;  // each search thread's cache budget

void (*observer)(const int32_t* squares);

thread_local int self;
thread_local chunk* filling;
thread_local unit* mine;

chunk* take_spare() {
  searcher& me = searchers[self];
  std::unique_lock<std::mutex> lock(ctl.mu);
  me.returned.wait(lock, [&me] { return me.spares != 0; });
  chunk* c = me.spare[--me.spares];
  lock.unlock();
  c->n = 0;
  return c;
}

// With mu held.
void hand_over(chunk* c) {
  mine->ready[mine->tail++ % kChunksPerThread] = c;
  ctl.progress.notify_one();
}

void found_tour(const int32_t* squares) {
  entry& e = filling->tours[filling->n++];
  for (int i = 0; i < kTourSquares; ++i) e.squares[i] = static_cast<uint8_t>(squares[i]);
  if (filling->n == kChunkTours) {
    {
      std::lock_guard<std::mutex> lock(ctl.mu);
      hand_over(filling);
    }
    filling = take_spare();
  }
}

void* search_main(void* arg) {
  self = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  tour_cache cache(thread_cache);  // unmapped when the thread ends
  tour_search search(&cache);
  filling = take_spare();
  while (true) {
    int32_t path[kSplit];
    std::unique_lock<std::mutex> lock(ctl.mu);
    ctl.room.wait(lock, [] { return cut_done || handed_out - counted < kUnitsAhead; });
    if (cut_done || !cut.next(path)) {
      cut_done = true;
      --live;
      ctl.progress.notify_one();
      return nullptr;
    }
    mine = &units[handed_out++ % kUnitsAhead];
    std::memcpy(mine->path, path, sizeof path);
    mine->done = false;
    mine->head = mine->tail = 0;
    lock.unlock();

    search.start(path, kSplit);
    while (search.next()) found_tour(search.squares());

    lock.lock();
    const bool partial = filling->n != 0;
    if (partial) hand_over(filling);
    mine->done = true;
    ctl.progress.notify_one();
    lock.unlock();
    if (partial) filling = take_spare();
  }
}

// Gives a counted chunk back to the thread that filled it.
void give_back(void* arg) {
  chunk* c = static_cast<chunk*>(arg);
  std::lock_guard<std::mutex> lock(ctl.mu);
  searcher& owner = searchers[c->owner];
  owner.spare[owner.spares++] = c;
  owner.returned.notify_one();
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
    if (observer != nullptr) {
      for (int t = 0; t < n; ++t) {
        int32_t squares[kTourSquares];
        for (int i = 0; i < kTourSquares; ++i) squares[i] = c.tours[t].squares[i];
        observer(squares);
      }
    }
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
    if (observer != nullptr) observer(moves);
    ++tours;
    uint32_t slots[kMaxFunctions][kTourSquares];
    tour_slots(moves, slots);
    commit_tour(moves, slots);
    tick();
    if (tours == tours_target) return true;
  }
  give_back(&c);
  return false;
}

// The path play(start) begins with: this thread's path and start.
int32_t begin_path(int32_t start, int32_t* path) {
  std::memcpy(path, moves, sizeof(int32_t) * k);
  path[k] = start;
  return k + 1;
}

// The end of an exhausted search: play's calls below the path counted, and the path as it was.
void exhausted(const int32_t* path, int32_t n) {
  jumps += count_calls(path, n).calls;
  set_path(path, n - 1);
}

// The memory of the search threads, once none is left.
void release_searchers() {
  std::free(chunks);
  delete[] searchers;
  std::free(units);
  chunks = nullptr;
  searchers = nullptr;
  units = nullptr;
}

// Units, and chunks for `threads` searchers; false if refused.
bool make_searchers(int threads) {
  units = static_cast<unit*>(std::calloc(kUnitsAhead, sizeof(unit)));
  searchers = new (std::nothrow) searcher[threads]();
  chunks = static_cast<chunk*>(std::malloc(sizeof(chunk) * kChunksPerThread * threads));
  if (units == nullptr || searchers == nullptr || chunks == nullptr) {
    release_searchers();
    return false;
  }
  for (int t = 0; t < threads; ++t) {
    for (int c = 0; c < kChunksPerThread; ++c) {
      chunk* p = &chunks[t * kChunksPerThread + c];
      p->owner = t;
      searchers[t].spare[searchers[t].spares++] = p;
    }
  }
  return true;
}

int start_searchers(int threads) {
  if (!make_searchers(threads)) return 0;
  thread_cache = kCacheBudget / threads;
  if (thread_cache > kThreadCacheBudget) thread_cache = kThreadCacheBudget;
  int started;
  {
    std::lock_guard<std::mutex> lock(ctl.mu);  // the threads wait for live to be set
    started = start_threads(threads, size_t{256} << 10, search_main);
    live = started;
  }
  if (started == 0) release_searchers();
  return started;
}

// The search on the calling thread, its tours counted a chunk at a time as the threads' are
// (the calling thread is searcher 0); a tour at a time where the chunks' memory is refused.
bool alone(int32_t start, void (*tick)()) {
  int32_t path[64];
  const int32_t n = begin_path(start, path);
  tour_cache cache(kThreadCacheBudget);
  tour_search search(&cache);
  search.start(path, n);
  if (!make_searchers(1)) {
    while (search.next()) {
      std::memcpy(moves, search.squares(), sizeof moves);
      ++tours;
      if (observer != nullptr) observer(moves);
      fast_tour();
      tick();
      if (tours == tours_target) return true;
    }
    exhausted(path, n);
    return false;
  }
  self = 0;
  filling = take_spare();
  while (search.next()) {
    const int32_t* squares = search.squares();
    entry& e = filling->tours[filling->n++];
    for (int i = 0; i < kTourSquares; ++i) e.squares[i] = static_cast<uint8_t>(squares[i]);
    if (filling->n == kChunkTours) {
      if (count_chunk(*filling, tick)) return true;
      filling = take_spare();
    }
  }
  if (count_chunk(*filling, tick)) return true;
  // Every chunk back (the workers give them back as they finish), then the memory goes.
  counter_flush();
  {
    std::unique_lock<std::mutex> lock(ctl.mu);
    searchers[0].returned.wait(lock, [] { return searchers[0].spares == kChunksPerThread; });
  }
  release_searchers();
  exhausted(path, n);
  return false;
}

}  // namespace

void observe_commits(void (*fn)(const int32_t* squares)) {
  observer = fn;
}

bool parallel_walk(int32_t start, int threads, void (*tick)()) {
  if (threads > kMaxThreads) threads = kMaxThreads;
  // The splitter starts where play(start) would, below the path already taken.
  if (threads <= 1 || k + 1 >= kSplit) return alone(start, tick);
  int32_t path[64];
  const int32_t n = begin_path(start, path);
  cut.begin(path, n);
  cut_done = false;
  handed_out = counted = 0;
  if (start_searchers(threads) == 0) return alone(start, tick);

  for (uint64_t u_n = 0;; ++u_n) {
    unit& u = units[u_n % kUnitsAhead];
    std::unique_lock<std::mutex> lock(ctl.mu);
    while (true) {
      if (u_n >= handed_out) {
        if (cut_done && live == 0) {
          lock.unlock();
          // Every unit counted and every search thread gone: the subtree is exhausted. The
          // workers may still be reading chunks.
          counter_flush();
          release_searchers();
          exhausted(path, n);
          return false;
        }
      } else if (u.head != u.tail) {
        chunk* c = u.ready[u.head++ % kChunksPerThread];
        lock.unlock();
        if (count_chunk(*c, tick)) return true;
        lock.lock();
        continue;
      } else if (u.done) {
        counted = u_n + 1;
        ctl.room.notify_all();
        break;
      }
      ctl.progress.wait(lock);
    }
  }
}

}  // namespace hoppath
