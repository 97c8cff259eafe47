#include "engine/parallel.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/out.h"
#include "base/thread.h"
#include "collisions/dispatch.h"
#include "collisions/key_bits.h"
#include "collisions/rooms.h"
#include "collisions/slot_table.h"
#include "engine/chunks.h"
#include "engine/counting.h"
#include "engine/dealer.h"
#include "engine/fast.h"
#include "engine/jobs.h"
#include "engine/link.h"
#include "engine/output.h"
#include "engine/placement.h"
#include "engine/reporting.h"
#include "engine/scheduler.h"
#include "engine/tally.h"
#include "engine/testing.h"
#include "engine/wakeup.h"
#include "hashing/added.h"
#include "search/calls.h"
#include "search/play.h"

namespace hoppath {
namespace {

// Walked tours wait in chunks until they are hashed: 4 MiB of them made at the start.
constexpr int kReserveChunks = (4 << 20) / sizeof(chunk);
constexpr uint64_t kAloneTours = 1024;  // runs of at most this many tours take one thread
// All threads' completions caches together, and the most one thread takes.
constexpr size_t kCacheBudget = size_t{64} << 20;
constexpr size_t kThreadCacheBudget = size_t{24} << 20;
// The direct rooms of all sets together take a quarter of the budget; the least and the most
// a set's bucket takes.
constexpr uint32_t kLeastRoom = 1024, kMaxRoom = 49152;
// The CRC keys of an interval are about 1,024 a bucket: room for twice a thread's share.
constexpr uint32_t kIntervalKeys = 1024;

// The keys are gathered into bitmaps where the processor has a kernel for them, else into
// lists (engine/reporting.h).
size_t gathered_bytes() {
  const size_t lists = sizeof(uint16_t) * 4 * kBuckets * kGathered;
  return (best_key_bits() != nullptr ? key_bits::bytes() : lists) + (size_t{2} << 20);
}

// Under a limit on the address space, what the run maps is fitted into what is left: rooms,
// caches and threads fewer and smaller, until they fit with a margin for the rest of the
// process (thread stacks and the heap, one arena of it).
void fit_address_space(run_settings& s) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
  size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kMargin = size_t{24} << 20;
  const size_t left = limit.rlim_cur > used + kMargin ? limit.rlim_cur - used - kMargin : 0;
  constexpr size_t kStack = size_t{1} << 20;
  const size_t gathered = gathered_bytes();
  auto need = [&] {
    // A set is mapped with 2 MiB to spare, given back at once.
    const size_t set = room_set::bytes(s.directs, s.room, s.key_room) + (size_t{2} << 20);
    return s.threads * (s.flight.count() * set + s.cache_budget + kStack) +
           (s.gather ? gathered : 0) + size_t(s.reserve_chunks) * sizeof(chunk);
  };
  while (need() > left) {
    if (s.room > 512 || s.cache_budget > (size_t{1} << 20)) {
      s.room = std::max<uint32_t>(s.room / 2, 256);
      s.key_room = std::max<uint32_t>(s.key_room / 2, 16);
      s.cache_budget /= 2;
    } else if (s.gather) {
      s.gather = false;
    } else if (s.threads > 1) {
      --s.threads;
    } else {
      break;
    }
  }
  if (need() > left) s.reserve_chunks = 16;
}

// What the budget holds but the chunks: the room sets of every thread, one for each interval in
// flight, their caches, the report's gathering and the ring of units.
size_t fixed_bytes(const run_settings& s) {
  return size_t(s.flight.count()) * size_t(s.threads) *
             room_set::bytes(s.directs, s.room, s.key_room) +
         size_t(s.threads) * s.cache_budget + gathered_bytes() + placement::ring_bytes(s.threads);
}

// A chunk, with its hash job, its place in the free list and in its unit's.
constexpr size_t kChunkCost = sizeof(chunk) + sizeof(hash_job) + 2 * sizeof(chunk*);

// The fewest chunks a run goes on with: a few takes for every thread, and the oldest unit's.
size_t least_chunks(int threads) {
  return size_t(threads + 1) * 4 * kTakenChunks;
}

// The engine's buffers fitted into the budget: the rooms a quarter of it, smaller where the
// rest would not hold the fewest chunks, the chunks all that is left; as many tours wait to be
// hashed as fill three quarters of them, leaving the rest for the last chunks of units that
// fill them in part and for the chunks the threads keep.
void fit_budget(run_settings& s) {
  const size_t room =
      s.budget / 4 / (size_t(s.flight.count()) * size_t(s.threads) * kBuckets * 2 * s.directs);
  s.room = static_cast<uint32_t>(std::clamp<size_t>(room, kLeastRoom, kMaxRoom));
  const size_t least = least_chunks(s.threads) * kChunkCost;
  while (s.room > kLeastRoom && fixed_bytes(s) + least > s.budget) {
    s.room = std::max(s.room / 2, kLeastRoom);
  }
  const size_t fixed = fixed_bytes(s);
  s.most_chunks =
      std::max(fixed < s.budget ? (s.budget - fixed) / kChunkCost : 0, least_chunks(s.threads));
  s.buffer_chunks = s.most_chunks / 4 * 3;
}

}  // namespace

size_t memory_needed(int threads, int tables) {
  run_settings s;
  s.threads = std::clamp(threads, 1, kMaxThreads);
  s.directs = 1 + tables - kFunctions;
  s.room = kLeastRoom;
  s.key_room = 2 * kIntervalKeys / s.threads + 64;
  s.cache_budget = std::min(kThreadCacheBudget, kCacheBudget / s.threads);
  return fixed_bytes(s) + least_chunks(s.threads) * kChunkCost;
}

namespace {

run_settings settings_of(const walk_options& o, process_link& link, const play_state& ps,
                         const tally& t, const int32_t* path, int32_t n) {
  run_settings s;
  s.threads = std::clamp(o.threads, 1, kMaxThreads);
  std::memcpy(s.path, path, sizeof(int32_t) * n);
  s.depth = n;
  if (o.after != nullptr) {
    s.resuming = true;
    std::memcpy(s.after, o.after, sizeof s.after);
  }
  s.derivatives_before = t.derivatives;
  s.tours_before = ps.tours;
  s.limit =
      ps.tours_target == 0 || ps.tours_target <= ps.tours ? kNone : ps.tours_target - ps.tours;
  s.target = ps.tours_target;
  s.first_interval = interval_of(t.derivatives + 1);
  s.print_first = !t.first_tour_done;
  s.tables = t.tables;
  s.added = t.added;
  s.directs = 1 + t.tables->in_use - kFunctions;
  s.settle = o.settle;
  s.tick = o.tick;
  s.saves = t.saves;
  s.hooks = o.hooks;
  s.link = &link;
  s.flight = intervals_in_flight(link.spread() ? intervals_in_flight::kAcross
                                               : intervals_in_flight::kOneProcess);
  // A bucket's room is about its share of the budget, which the direct tables share, and the
  // key rooms twice a thread's share of an interval's keys.
  const engine_hooks* h = o.hooks;
  // A run this short is over before more threads would have started.
  const uint64_t alone = h != nullptr && h->alone_tours != kNone ? h->alone_tours : kAloneTours;
  if (s.limit <= alone) s.threads = 1;
  s.budget = o.memory != 0 ? o.memory : kDefaultMemory;
  s.key_room = 2 * kIntervalKeys / s.threads + 64;
  s.gather_limit = kGathered;
  s.cache_budget = std::min(kThreadCacheBudget, kCacheBudget / s.threads);
  fit_budget(s);
  if (h != nullptr && h->room != 0) s.room = h->room;
  if (h != nullptr && h->key_room != 0) s.key_room = s.gather_limit = h->key_room;
  if (h != nullptr && h->key_lists) s.key_bits = false;
  if (h != nullptr && h->chunks != 0) {
    s.most_chunks = h->chunks;
    s.buffer_chunks = h->chunks / 4 * 3;
  }
  s.reserve_chunks = kReserveChunks;
  fit_address_space(s);
  // Across processes one of the threads is the link's, which hashes between its polls.
  if (link.spread() && s.threads > 1) s.lender = s.threads - 1;
  return s;
}

// The settings, hashing with h.
run_settings hashing_with(run_settings s, const tour_hasher* h) {
  s.hasher = h;
  return s;
}

// One run: its parts, and the threads it starts.
struct fast_run {
  fast_run(const run_settings& given, tally& counted)
      : hasher(fast_hasher(*counted.added)),
        settings(hashing_with(given, &hasher)),
        // Across processes the oldest unit cannot be hashed as it is walked: past the budget,
        // its chunks are made as it needs them, as long as memory can be had.
        chunks(settings.most_chunks, size_t(settings.reserve_chunks), kTakenChunks,
               settings.link->spread()),
        places(settings, jobs, chunks),
        source(settings, settings.hooks != nullptr ? settings.hooks->unit_squares : 0),
        deal(settings.link->source(source), places, chunks, settings.link->spread()),
        output(settings, counted),
        count(settings, output),
        report(settings, count, places, output, wake,
               [link = settings.link](scan_part* parts, int n) { link->fold(parts, n); }),
        sched({settings, chunks, deal, places, jobs, count, report, output, wake}) {}

  const tour_hasher hasher;  // of the five functions and the run's added ones
  const run_settings settings;
  wakeup wake;
  job_queue jobs;
  chunk_pool chunks;
  placement places;
  split_source source;
  dealer deal;
  run_output output;
  counting count;
  reporting report;
  scheduler sched;
};

void thread_main(void* run, int i) {
  static_cast<fast_run*>(run)->sched.work(i + 1);
}

void link_main(void* p, int) {
  fast_run& run = *static_cast<fast_run*>(p);
  const int id = run.settings.lender;
  run.settings.link->run([&run, id] { return id >= 0 && run.sched.lend(id); });
}

}  // namespace

bool parallel_walk(play_state& ps, tally& counted, int32_t start, const walk_options& o) {
  // The path play(ps, start) begins with: ps's path and start.
  int32_t path[64];
  std::memcpy(path, ps.moves, sizeof(int32_t) * ps.k);
  path[ps.k] = start;
  const int32_t n = ps.k + 1;
  solo_link alone;
  process_link& link = o.link != nullptr ? *o.link : alone;
  auto run = std::make_unique<fast_run>(settings_of(o, link, ps, counted, path, n), counted);
  const run_settings& s = run->settings;
  link.bind({s, run->deal, run->places, run->report, run->output, run->wake});
  thread_group link_thread;
  if (link.spread()) {
    if (link_thread.start(1, size_t{1} << 20, link_main, run.get()) != 1) {
      counted.out->flush();
      std::fprintf(stderr, "hoppath: the thread that links the processes could not start\n");
      std::exit(1);
    }
  }
  // The calling thread's rooms first: it is the one thread sure to count. Without them no
  // thread could count, and the run could not go on.
  if (!run->count.make_rooms(run->count.of(0))) {
    counted.out->flush();
    std::fprintf(stderr,
                 "hoppath: no memory for the counting rooms (is the address space limited?)\n");
    std::exit(1);
  }
  run->sched.check_end();  // a target already met
  const size_t stack = s.directs == 1 ? size_t{256} << 10 : size_t{1} << 20;
  {
    thread_group threads;
    const int others = s.threads - 1 - (s.lender >= 0 ? 1 : 0);
    const int started = 1 + threads.start(others, stack, thread_main, run.get());
    if (s.hooks != nullptr) s.hooks->started.store(started);
    run->sched.started(started);
    run->sched.work(0);
    threads.join();
  }
  link.stop();
  link_thread.join();
  if (s.hooks != nullptr) {
    s.hooks->took_part.store(run->sched.took_part());
    s.hooks->made.store(run->chunks.made());
  }
  if (s.settle) run->report.settle();
  const bool met = run->sched.met();
  const uint64_t tours = met ? s.limit : run->places.placed_tours();
  ps.tours = s.tours_before + tours;
  counted.derivatives = s.derivatives_before + kTourDerivatives * tours;
  // Across processes, process 0 alone prints the calls.
  const bool calls = link.rank() == 0;
  run.reset();
  if (met) return true;
  // The end of an exhausted search: play's calls below the path counted, and the path as it
  // was.
  if (calls) ps.jumps += count_calls(path, n).calls;
  set_path(ps, path, n - 1);
  return false;
}

}  // namespace hoppath
