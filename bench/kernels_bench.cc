// ns per tour of each kernel of the engines: search, hashing of a tour's 64 derivatives (by
// the five, and by each function of the catalogue), increments, and the report scan.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/pool.h"
#include "base/thread.h"
#include "collisions/dispatch.h"
#include "collisions/key_bits.h"
#include "collisions/packed.h"
#include "collisions/rooms.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "engine/report.h"
#include "hashing/added.h"
#include "hashing/catalogue.h"
#include "hashing/crc32_slice8.h"
#include "search/play.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

// The first tours from A8, as the search hands them over.
const std::vector<int32_t>& sample_tours() {
  static std::vector<int32_t> all = [] {
    std::vector<int32_t> v;
    play_state s;
    s.context = &v;
    s.on_tour = [](play_state& p, void* out) {
      std::vector<int32_t>& tours = *static_cast<std::vector<int32_t>*>(out);
      tours.insert(tours.end(), p.moves, p.moves + 64);
    };
    s.tours_target = 32768;
    play(s, 1);
    return v;
  }();
  return all;
}

void prepare() {
  static bool done = [] {
    tour_slots_init();
    return true;
  }();
  (void)done;
}

void BM_SearchPlay(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  uint64_t calls = 0;
  play_state s;
  for (auto _ : state) {
    reset_search(s);
    s.on_tour = [](play_state&, void*) {};
    s.tours_target = n;
    play(s, 1);
    calls = s.jumps;
  }
  state.counters["ns/tour"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["calls/tour"] = static_cast<double>(calls) / static_cast<double>(n);
}
BENCHMARK(BM_SearchPlay)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

void per_tour(benchmark::State& state, size_t tours) {
  state.counters["ns/tour"] =
      benchmark::Counter(static_cast<double>(tours) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HashLiteral(benchmark::State& state) {
  prepare();
  const auto& t = sample_tours();
  const size_t tours = t.size() / 64;
  for (auto _ : state) {
    for (size_t k = 0; k < tours; ++k) {
      char text[kTextSize + 1];
      build_tour_text(&t[64 * k], text);
      for (int i = 0; i < 64; ++i) {
        char d[kTextSize + 1];
        std::memcpy(d, text, sizeof d);
        lower_square(d, i);
        uint32_t h[kFunctions];
        hash_text(d, h);
        benchmark::DoNotOptimize(h);
      }
    }
  }
  per_tour(state, tours);
}
BENCHMARK(BM_HashLiteral)->Unit(benchmark::kMillisecond);

void BM_HashFast(benchmark::State& state) {
  prepare();
  const auto& t = sample_tours();
  const size_t tours = t.size() / 64;
  for (auto _ : state) {
    for (size_t k = 0; k < tours; ++k) {
      uint32_t slots[kFunctions][64];
      tour_slots(added_set{}, &t[64 * k], slots);
      benchmark::DoNotOptimize(slots);
    }
  }
  per_tour(state, tours);
}
BENCHMARK(BM_HashFast)->Unit(benchmark::kMillisecond);

// One added function of the catalogue on a tour's 64 derivatives: what each costs beside the
// five, on one thread. The argument is its place in the catalogue.
void BM_HashAdded(benchmark::State& state) {
  const named_hash& h = catalogue[state.range(0)];
  state.SetLabel(h.name);
  if (!hash_ready(h)) {
    state.SkipWithError("the library did not start");
    return;
  }
  const auto& t = sample_tours();
  const size_t tours = t.size() / 64;
  for (auto _ : state) {
    for (size_t k = 0; k < tours; ++k) {
      char text[kTextSize + 1];
      build_tour_text(&t[64 * k], text);
      uint32_t out[64];
      added_derivatives(h.fn, text, out);
      benchmark::DoNotOptimize(out);
    }
  }
  per_tour(state, tours);
}
BENCHMARK(BM_HashAdded)->DenseRange(0, catalogue_size - 1)->Unit(benchmark::kMillisecond);

// The tables the benchmarks count in and scan, as a run owns them, and the workers that scan
// packed tables beside the calling thread.
table_set tables;
job_pool workers;

// Mapped tables, touched once so that page faults stay out of the figures.
void map_tables() {
  static bool done = [] {
    // The allocation lines go to /dev/null, not into the benchmark's table.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (int f = 0; f < tables.in_use; ++f) {
      slot_table& t = tables[f];
      map_slot_table(t);
      std::memset(t.slots, 0, kSlots * sizeof(uint32_t));
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    workers.start(available_cpus());
    return true;
  }();
  (void)done;
}

// One thread's counting of tours as the engine does it: hashed, sorted into a room set, and
// the set applied bucket by bucket, its direct rooms and its CRC keys.
void BM_Counting(benchmark::State& state) {
  prepare();
  map_tables();
  const auto& t = sample_tours();
  const size_t tours = t.size() / 64;
  static room_set set;
  static const bool made = set.make(1, 16384, 2112);
  if (!made) {
    state.SkipWithError("no memory for the rooms");
    return;
  }
  const tour_hasher& h = fast_hasher();
  for (auto _ : state) {
    for (size_t k = 0; k < tours; ++k) {
      uint32_t slots[kMaxFunctions][64], keys[4];
      h.keys(h, &t[64 * k], slots[0], keys, slots + 1);
      set.sort(slots, keys);
      if (set.direct_full() || set.keys_full() || k + 1 == tours) {
        for (int b = 0; b < kBuckets; ++b) {
          set.apply_direct(0, tables[0], b);
          for (int f = 0; f < 4; ++f) set.apply_keys(f, tables[f + 1], b, h.offsets[f]);
        }
        set.direct_applied();
        set.clear_keys();
      }
    }
  }
  per_tour(state, tours);
}
BENCHMARK(BM_Counting)->Unit(benchmark::kMillisecond)->UseRealTime();

// A thread's room set as the engine sizes it on 15 processors (4,384 FNV1A_Vandrel offsets a
// bucket), made once; nullptr where its memory cannot be had.
room_set* rooms_of_15_processors() {
  static room_set set;
  static const bool made = set.make(1, 4384, 200);
  return made ? &set : nullptr;
}

// A thread's full set of FNV1A_Vandrel rooms, as the engine sizes them on 15 processors
// (4,384 offsets a bucket), applied to a table whose low bytes are not in the cache: ns per
// increment of the apply alone, the sorting into rooms left out of the timing.
void BM_DirectApply(benchmark::State& state) {
  map_tables();
  room_set* const rooms = rooms_of_15_processors();
  if (rooms == nullptr) {
    state.SkipWithError("no memory for the rooms");
    return;
  }
  room_set& set = *rooms;
  uint32_t x = 35, applied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    uint32_t slots[1][64], keys[4] = {};
    applied = 0;
    do {
      for (uint32_t& s : slots[0]) {
        x = x * 1664525u + 1013904223u;
        s = x >> 6;
      }
      set.sort(slots, keys);
      applied += 64;
    } while (!set.direct_full());
    set.clear_keys();
    room_set::publish();
    state.ResumeTiming();
    for (int b = 0; b < kBuckets; ++b) set.apply_direct(0, tables[0], b);
    set.direct_applied();
  }
  state.counters["ns/increment"] =
      benchmark::Counter(double(applied) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectApply)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sorting a tour's increments into a thread's room set (64 FNV1A_Vandrel slots and four CRC
// keys, drawn at random), as the engine sizes it on 15 processors: ns per tour, the applies
// of the full set left out of the timing.
void BM_RoomSort(benchmark::State& state) {
  map_tables();
  room_set* const rooms = rooms_of_15_processors();
  if (rooms == nullptr) {
    state.SkipWithError("no memory for the rooms");
    return;
  }
  room_set& set = *rooms;
  constexpr int kTours = 4096;
  std::vector<uint32_t> slots(size_t(kTours) * 68);
  uint32_t x = 35;
  for (uint32_t& s : slots) {
    x = x * 1664525u + 1013904223u;
    s = x >> 6;
  }
  for (auto _ : state) {
    for (int k = 0; k < kTours; ++k) {
      const uint32_t* at = &slots[size_t(k) * 68];
      set.sort(reinterpret_cast<const uint32_t(*)[64]>(at), at + 64);
      if (set.direct_full() || set.keys_full()) {
        state.PauseTiming();
        for (int b = 0; b < kBuckets; ++b) set.apply_direct(0, tables[0], b);
        set.direct_applied();
        set.clear_keys();
        state.ResumeTiming();
      }
    }
  }
  per_tour(state, kTours);
}
BENCHMARK(BM_RoomSort)->Unit(benchmark::kMillisecond)->UseRealTime();

// One CRC's keys of a report interval (2^20 random keys) applied to its table on one thread,
// in ns per tour: from the key lists, 64 passes a bucket (0), or as bitmaps with the
// bit-sliced kernel (1), the bitmaps' filling included.
void BM_CrcApply(benchmark::State& state) {
  prepare();
  map_tables();
  const bool bits = state.range(0) != 0;
  const key_bits_fn kernel = best_key_bits();
  if (bits && kernel == nullptr) {
    state.SkipWithError("no bit-sliced form on this processor");
    return;
  }
  static key_bits maps;
  static const bool made = maps.make();
  if (!made) {
    state.SkipWithError("no memory for the bitmaps");
    return;
  }
  std::vector<std::vector<uint16_t>> groups(kBuckets);
  uint32_t x = 35;
  for (int j = 0; j < (1 << 20); ++j) {
    x = x * 1664525u + 1013904223u;
    groups[(x >> 6) % kBuckets].push_back(static_cast<uint16_t>(x >> 13 ^ x));
  }
  const uint32_t* offsets = fast_hasher().offsets[0];
  bit_offsets k;
  make_bit_offsets(offsets, k);
  slot_table& t = tables[1];
  for (auto _ : state) {
    if (bits) {
      for (int q = 0; q < kBuckets; ++q) {
        maps.clear(0, q);
        maps.add(0, q, groups[q].data(), uint32_t(groups[q].size()));
      }
      for (int b = 0; b < kBuckets; ++b) maps.apply(kernel, 0, k, t, b);
    } else {
      for (int b = 0; b < kBuckets; ++b) {
        for (int i = 0; i < 64; ++i) {
          const auto& g = groups[b ^ int(offsets[i] >> kBucketBits)];
          add_offsets(t, uint32_t(b) << kBucketBits, g.data(), uint32_t(g.size()),
                      static_cast<uint16_t>(offsets[i]));
        }
      }
    }
  }
  per_tour(state, size_t{1} << 20);
}
BENCHMARK(BM_CrcApply)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("bits")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One report scan, in ns per tour of a report interval (1,048,576 tours): the plain tables'
// two passes (0) or the packed tables' (1), without and with the pairs counted.
void BM_ReportScan(benchmark::State& state) {
  map_tables();
  const bool pairs = state.range(1) != 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      scan_slot_tables(tables.table, kFunctions, kSlots, pairs);
    } else {
      scan_packed_tables(tables.table, kFunctions, pairs, &workers);
    }
  }
  per_tour(state, size_t{1} << 20);
}
BENCHMARK(BM_ReportScan)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"packed", "pairs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The packed scan late in a long run, where every bucket has carried and each counter is read
// whole: the tables' counters all at 300, without and with the pairs counted. The tables are
// zeroed again afterwards for the benchmarks that follow.
void BM_ReportScanCarried(benchmark::State& state) {
  map_tables();
  for (int f = 0; f < kFunctions; ++f) {
    std::memset(low_part(tables[f]), 300 & 0xFF, kSlots);
    std::fill(mid_part(tables[f]), mid_part(tables[f]) + kSlots, uint16_t{300 >> 8});
    std::memset(tables[f].carried, kCarriedToMid, kBuckets);
  }
  const bool pairs = state.range(0) != 0;
  for (auto _ : state) scan_packed_tables(tables.table, kFunctions, pairs, &workers);
  for (int f = 0; f < kFunctions; ++f) {
    std::memset(tables[f].slots, 0, kSlots * sizeof(uint32_t));
    std::memset(tables[f].carried, kNoCarry, kBuckets);
  }
  per_tour(state, size_t{1} << 20);
}
BENCHMARK(BM_ReportScanCarried)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pairs")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hoppath

BENCHMARK_MAIN();
