// The cost per tour of the searches over the first 2^20 tours from A8, H1 and D4, with a
// consumer that does nothing, so only the search is measured: play, walk (with and without
// its cache of calls) and the fast search of search/tour_search.h (with and without its cache of
// completions). For the fast search, calls_per_tour is the nodes it walks a tour (this file
// links a build of it that counts them); replayed subtrees are not walked. The second argument
// of the fast search's runs is its cache budget in MiB: 24 as on one processor, 8 as each of
// 8 search threads has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "search/play.h"
#include "search/tour_search.h"
#include "search/walk.h"
#include "search/walk_cache.h"

namespace hoppath {

extern uint64_t tours_nodes;

namespace {

constexpr uint64_t kTours = uint64_t{1} << 20;
constexpr int32_t kA8 = 1, kH1 = 64, kD4 = 36;

void ignore(play_state&, void*) {}

void per_tour(benchmark::State& state, double calls) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_tour"] =
      benchmark::Counter(static_cast<double>(kTours) * runs * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["calls_per_tour"] = calls / static_cast<double>(kTours);
}

// A walk with a cache of its own, or none: each run starts with an empty cache.
bool walk_cached(play_state& s, int32_t square) {
  walk_cache cache;
  return walk(s, square, &cache);
}
bool walk_uncached(play_state& s, int32_t square) {
  return walk(s, square, nullptr);
}

void search(benchmark::State& state, bool (*engine)(play_state&, int32_t)) {
  play_state s;
  for (auto _ : state) {
    reset_search(s);
    s.on_tour = ignore;
    s.tours_target = kTours;
    benchmark::DoNotOptimize(engine(s, static_cast<int32_t>(state.range(0))));
  }
  per_tour(state, static_cast<double>(s.jumps));
}

void BM_play(benchmark::State& state) {
  search(state, play);
}
void BM_walk(benchmark::State& state) {
  search(state, walk_cached);
}
void BM_walk_no_cache(benchmark::State& state) {
  search(state, walk_uncached);
}

void fast(benchmark::State& state, bool with_cache) {
  uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<tour_cache>(state.range(1) << 20);
    tour_search search(with_cache ? cache.get() : nullptr);
    const int32_t start = static_cast<int32_t>(state.range(0));
    state.ResumeTiming();
    search.start(&start, 1);
    tours_nodes = 0;
    for (uint64_t t = 0; t < kTours; ++t) benchmark::DoNotOptimize(search.next());
    nodes = tours_nodes;
  }
  per_tour(state, static_cast<double>(nodes));
}

void BM_tours(benchmark::State& state) {
  fast(state, true);
}
void BM_tours_no_cache(benchmark::State& state) {
  fast(state, false);
}

BENCHMARK(BM_play)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(kA8);
BENCHMARK(BM_walk)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(kA8);
BENCHMARK(BM_walk_no_cache)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(kA8);
BENCHMARK(BM_tours_no_cache)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(kA8)
    ->Arg(kH1)
    ->Arg(kD4);
BENCHMARK(BM_tours)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ArgsProduct({{kA8, kH1, kD4}, {8, 24}});

}  // namespace
}  // namespace hoppath

BENCHMARK_MAIN();
