// The engine's rate anywhere in a run: resumed after a given tour, as a checkpoint resumes,
// it counts a number of tours on every processor and prints the tours per second and the
// share of the processors' time the run left idle. The search, the units, the hashing and the
// counting are those of that part of the tree. The tables are not the run's: every counter
// starts at the average the run's counters have there (TOURS_BEFORE * 64 / 2^26), give or
// take its low byte, drawn at random, so that counters carry into their middle parts as often
// as they do there (one increment in 256) and the reports read those parts too.
//
//   late_bench TOUR TOURS_BEFORE TOURS [THREADS]
//
// TOUR is a tour's 128 characters (A8C7E8...), as a checkpoint or --tours shows it;
// TOURS_BEFORE the tours counted up to it; TOURS the tours to count. bench/late runs it at
// the places of the banner's run that its comments name.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/out.h"
#include "base/thread.h"
#include "collisions/packed.h"
#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/crc32_slice8.h"
#include "search/play.h"

namespace {

double seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hoppath;
  if (argc < 4 || std::strlen(argv[1]) != 128) {
    std::fprintf(stderr, "usage: late_bench TOUR TOURS_BEFORE TOURS [THREADS]\n");
    return 2;
  }
  int32_t after[64];
  for (int i = 0; i < 64; ++i) {
    const char f = argv[1][2 * i], r = argv[1][2 * i + 1];
    after[i] = (f - 'A' + 1) + 8 * (8 - (r - '0'));
  }
  const uint64_t before = std::strtoull(argv[2], nullptr, 10);
  const uint64_t count = std::strtoull(argv[3], nullptr, 10);
  const int threads = argc > 4 ? std::atoi(argv[4]) : available_cpus();
  out_writer out(1);
  table_set tables;
  for (int f = 0; f < tables.in_use; ++f) {
    if (!map_slot_table(tables[f])) return 1;
  }
  const uint64_t average = (before * kTourDerivatives) >> 26;
  for (int f = 0; average >= 256 && f < tables.in_use; ++f) {
    uint64_t x = 0x9E3779B97F4A7C15u * uint64_t(f + 1);
    uint8_t* low = low_part(tables[f]);
    for (size_t i = 0; i < kSlots; i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(low + i, &x, 8);
    }
    std::fill(mid_part(tables[f]), mid_part(tables[f]) + kSlots, uint16_t(average >> 8));
    std::fill(tables[f].carried, tables[f].carried + kBuckets, uint8_t{kCarriedToMid});
  }
  tour_slots_init();
  std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
  (void)devnull;
  play_state search;
  tally counted;
  counted.out = &out;
  counted.tables = &tables;
  const added_set added{};
  counted.added = &added;
  search.tours = before;
  counted.derivatives = before * 64;
  counted.first_tour_done = true;
  search.tours_target = before + count;
  walk_options o;
  o.threads = threads;
  o.after = after;
  const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const bool met = parallel_walk(search, counted, after[0], o);
  const double wall = seconds(CLOCK_MONOTONIC) - wall0;
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  std::fprintf(stderr, "%d threads, %llu tours in %.2f s: %.2f M tours/s, idle %.1f%%%s\n", threads,
               static_cast<unsigned long long>(search.tours - before), wall,
               double(search.tours - before) / wall * 1e-6, 100.0 * (1.0 - cpu / (wall * threads)),
               met ? "" : " (the tree ended first)");
  std::_Exit(0);
}
