#include "search/walk.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "board/board.h"
#include "search/play.h"
#include "search/walk_cache.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

#ifdef HOPPATH_WALK_TEST_SANITIZED
constexpr uint64_t kScale = 4;
#else
constexpr uint64_t kScale = 1;
#endif

using engine = bool (*)(play_state&, int32_t);
using tour = std::array<int32_t, 64>;

int32_t square_at(const char* name) {
  return (name[0] - 'A' + 1) + 8 * (8 - (name[1] - '0'));
}

// The first n squares of a tour text.
std::vector<int32_t> squares_of(const char* text, int32_t n) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < n; ++i) v.push_back(square_at(text + 2 * i));
  return v;
}

uint64_t hash_moves(const int32_t* moves) {
  uint64_t h = 14695981039346656037u;
  for (int32_t i = 0; i < 64; ++i) h = (h ^ static_cast<uint64_t>(moves[i])) * 1099511628211u;
  return h;
}

// What a run shows: every tour and the count of calls at it, and the state at the end.
struct trace {
  std::vector<uint64_t> hashes;  // of each tour's 64 squares
  std::vector<uint64_t> calls;   // jumps at each tour
  std::vector<tour> samples;     // whole tours: the first two and every 4096th
  bool result = false;
  uint64_t jumps = 0, tours = 0;
  int32_t k = 0;
  std::array<int32_t, 65> board{};
  tour moves{};
};

trace* now;

void record(play_state& s, void*) {
  const int64_t n = static_cast<int64_t>(now->hashes.size());
  now->hashes.push_back(hash_moves(s.moves));
  now->calls.push_back(s.jumps);
  if (n < 2 || n % 4096 == 0) {
    tour t;
    std::memcpy(t.data(), s.moves, sizeof s.moves);
    now->samples.push_back(t);
  }
}

// The walks' cache, kept from one walk to the next as a run's would be, and whether they use
// it.
walk_cache cache;
bool use_cache = true;

bool cached_walk(play_state& s, int32_t square) {
  return walk(s, square, use_cache ? &cache : nullptr);
}

// Turns the cache on or off; both drop what it holds and its memory, which the next walk maps
// again, empty.
void set_walk_cache(bool on) {
  use_cache = on;
  cache.release();
}

// A successor of the tour's square n - 1 that is neither on its first n squares nor its next.
int32_t other_successor(const char* text, int32_t n) {
  const std::vector<int32_t> path = squares_of(text, n + 1);
  for (const int32_t* s = list[path[n - 1]]; *s != 0; ++s) {
    if (std::find(path.begin(), path.end(), *s) == path.end()) return *s;
  }
  std::abort();
}

// A search from square below path, with the counters starting at jumps0 and tours0.
struct run_case {
  std::vector<int32_t> path;
  int32_t square;
  uint64_t target;
  uint64_t jumps0 = 0, tours0 = 0;
};

trace run(engine search, const run_case& c) {
  SCOPED_TRACE(search == play ? "play" : "walk");
  play_state state;
  for (int32_t s : c.path) {
    state.moves[state.k++] = s;
    state.board[s] = 1;
  }
  state.jumps = c.jumps0;
  state.tours = c.tours0;
  state.tours_target = c.target;
  state.on_tour = record;
  trace t;
  now = &t;
  t.result = search(state, c.square);
  t.jumps = state.jumps;
  t.tours = state.tours;
  t.k = state.k;
  std::memcpy(t.board.data(), state.board, sizeof state.board);
  std::memcpy(t.moves.data(), state.moves, sizeof(int32_t) * state.k);
  return t;
}

// The index of the first element where a and b differ, or -1.
int64_t first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()));
}

void expect_same(const trace& want, const trace& got) {
  EXPECT_EQ(got.result, want.result);
  EXPECT_EQ(got.jumps, want.jumps);
  EXPECT_EQ(got.tours, want.tours);
  EXPECT_EQ(got.k, want.k);
  EXPECT_EQ(got.board, want.board);
  EXPECT_EQ(got.moves, want.moves);
  EXPECT_EQ(first_difference(got.hashes, want.hashes), -1) << "the first tour that differs";
  EXPECT_EQ(first_difference(got.calls, want.calls), -1) << "the first tour with other jumps";
  EXPECT_EQ(got.samples, want.samples);
}

// Runs c with play, then with walk: twice with the cache (the second time it holds what the
// first kept) and once without it.
void expect_walk_as_play(const run_case& c, bool result) {
  const trace want = run(play, c);
  ASSERT_EQ(want.result, result);
  expect_same(want, run(cached_walk, c));
  expect_same(want, run(cached_walk, c));
  set_walk_cache(false);
  expect_same(want, run(cached_walk, c));
  set_walk_cache(true);
}

TEST(Walk, FirstToursAsPlayFindsThem) {
  const std::vector<run_case> cases = {
      {{}, square_at("A8"), 200000 / kScale}, {{}, square_at("H1"), 40000 / kScale},
      {{}, square_at("B4"), 40000 / kScale},  {{}, square_at("D4"), 40000 / kScale},
      {{}, square_at("E5"), 20000 / kScale},  {{}, square_at("G2"), 20000 / kScale},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from square " << c.square);
    expect_walk_as_play(c, true);
  }
}

// Below a preset path: the subtree is exhausted (or holds no tour at all), so walk must
// return false with the same counts and the path as it found it.
TEST(Walk, ExhaustsSubtreesBelowPresetPaths) {
  const char* a8 = fixtures::kFirstTourA8;
  const char* h1 = fixtures::kFirstTourH1;
  const std::vector<run_case> cases = {
      {squares_of(a8, 38), square_at(a8 + 76), 0},
      {squares_of(h1, 38), square_at(h1 + 76), 0, 1000, 7},
      // Not the tour's own 41st square, but another free successor of its 40th.
      {squares_of(a8, 40), other_successor(a8, 40), 0},
      // The square at the depth whose subtrees are cached, and the one that ends a tour.
      {squares_of(a8, 63 - kCacheFree), square_at(a8 + 2 * (63 - kCacheFree)), 0},
      {squares_of(a8, 63), square_at(a8 + 126), 0},
      // A target beyond the subtree's tours is never met.
      {squares_of(h1, 40), square_at(h1 + 80), 1000000},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path.size() << " squares preset");
    expect_walk_as_play(c, false);
  }
}

// Targets at random tours of a subtree that the cache soon holds in full, so that most of
// them fall inside a replay, some on its first completion and some further in.
TEST(Walk, StopsOnTargetsInsideReplays) {
  const char* a8 = fixtures::kFirstTourA8;
  run_case c = {squares_of(a8, 40), square_at(a8 + 80), 0};
  const trace all = run(play, c);
  ASSERT_GT(all.tours, 1000u);
  std::mt19937_64 random(20240611);
  for (int32_t i = 0; i < 40; ++i) {
    c.target = i == 0 ? all.tours : random() % all.tours + 1;
    SCOPED_TRACE(testing::Message() << "target " << c.target);
    const trace got = run(cached_walk, c);
    EXPECT_TRUE(got.result);
    EXPECT_EQ(got.tours, c.target);
    EXPECT_EQ(got.k, 64);
    EXPECT_EQ(got.jumps, all.calls[c.target - 1]);
    EXPECT_EQ(got.hashes.back(), all.hashes[c.target - 1]);
    EXPECT_EQ(first_difference(got.calls, {all.calls.begin(), all.calls.begin() + c.target}), -1);
    EXPECT_EQ(first_difference(got.hashes, {all.hashes.begin(), all.hashes.begin() + c.target}),
              -1);
  }
}

#ifndef HOPPATH_WALK_TEST_SANITIZED
// The sanitizers reserve far more address space than any limit here would leave.
size_t address_space_in_use() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) std::abort();
  std::fclose(f);
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs c with walk under an address-space limit that leaves no room for the cache, and ends
// the process with status 0 if it matches want.
[[noreturn]] void walk_without_room(const run_case& c, const trace& want) {
  set_walk_cache(true);  // unmaps the cache; the next walk maps it again
  const rlimit limit = {address_space_in_use() + (8 << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  if (mmap(nullptr, 16 << 20, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
    std::fprintf(stderr, "the limit leaves room for the cache");
    std::exit(2);
  }
  const trace got = run(cached_walk, c);
  const bool same = !got.result && got.jumps == want.jumps && got.hashes == want.hashes &&
                    got.calls == want.calls && got.board == want.board;
  std::exit(same ? 0 : 1);
}

// When the cache's memory is refused, walk finds the same tours without it.
TEST(WalkDeathTest, RunsWithoutTheCacheWhenItsMemoryIsRefused) {
  const char* a8 = fixtures::kFirstTourA8;
  const run_case c = {squares_of(a8, 40), square_at(a8 + 80), 0};
  const trace want = run(play, c);
  EXPECT_EXIT(walk_without_room(c, want), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace hoppath
