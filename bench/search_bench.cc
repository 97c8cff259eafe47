// The cost per tour of play and walk (with and without its cache) over the first 2^20 tours
// from A8, with a consumer that does nothing, so only the search is measured.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "search/play.h"
#include "search/walk.h"

namespace hoppath {
namespace {

constexpr uint64_t kTours = uint64_t{1} << 20;
constexpr int32_t kA8 = 1;

void ignore() {}

void search(benchmark::State& state, bool (*engine)(int32_t), bool cache = true) {
  for (auto _ : state) {
    set_walk_cache(cache);  // each run starts with an empty cache
    reset_search();
    on_tour = ignore;
    tours_target = kTours;
    benchmark::DoNotOptimize(engine(kA8));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_tour"] =
      benchmark::Counter(static_cast<double>(kTours) * runs * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["calls_per_tour"] = static_cast<double>(jumps) / static_cast<double>(tours);
}

void BM_play(benchmark::State& state) {
  search(state, play);
}
void BM_walk(benchmark::State& state) {
  search(state, walk);
}
void BM_walk_no_cache(benchmark::State& state) {
  search(state, walk, false);
}

BENCHMARK(BM_play)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_walk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_walk_no_cache)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace hoppath

BENCHMARK_MAIN();
