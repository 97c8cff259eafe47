// The fast search held to play: the same tours in the same order, from whole-board starts and
// below preset paths, resumed after any tour, with its cache large, tiny or refused; the
// totals of an exhausted search against play's; and each pruning rule on positions built to
// trigger it, against an exhaustive search for a path through the free squares.
#include "search/tour_search.h"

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
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "board/board.h"
#include "search/calls.h"
#include "search/play.h"
#include "search/prune.h"
#include "search/split.h"
#include "search/tour_cache.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

#ifdef HOPPATH_WALK_TEST_SANITIZED
constexpr uint64_t kScale = 4;
#else
constexpr uint64_t kScale = 1;
#endif

using tour = std::array<uint8_t, 64>;
using path_t = std::vector<int32_t>;

int32_t square_at(const char* name) {
  return (name[0] - 'A' + 1) + 8 * (8 - (name[1] - '0'));
}

path_t squares_of(const char* text, int32_t n) {
  path_t v;
  for (int32_t i = 0; i < n; ++i) v.push_back(square_at(text + 2 * i));
  return v;
}

// What play finds below a path: its tours (up to a limit) and its counts.
struct play_run {
  std::vector<tour> tours;
  uint64_t jumps = 0;
  bool exhausted = false;
};

void collect(play_state& s, void* collected) {
  tour t;
  for (int32_t i = 0; i < 64; ++i) t[i] = static_cast<uint8_t>(s.moves[i]);
  static_cast<std::vector<tour>*>(collected)->push_back(t);
}

// play(path.back()) with the rest of path on the path, stopped after `limit` tours (0: none).
play_run run_play(const path_t& path, uint64_t limit) {
  play_run r;
  play_state s;
  set_path(s, path.data(), static_cast<int32_t>(path.size()) - 1);
  s.on_tour = collect;
  s.context = &r.tours;
  s.tours_target = limit;
  r.exhausted = !play(s, path.back());
  r.jumps = s.jumps;
  return r;
}

// The fast search's tours, at most limit (0: all), from a started or resumed search.
std::vector<tour> take(tour_search& s, uint64_t limit) {
  std::vector<tour> got;
  while ((limit == 0 || got.size() < limit) && s.next()) {
    tour t;
    for (int32_t i = 0; i < 64; ++i) t[i] = static_cast<uint8_t>(s.squares()[i]);
    got.push_back(t);
  }
  return got;
}

// The index of the first tour where a and b differ, or -1 if they are the same.
int64_t first_difference(const std::vector<tour>& a, const std::vector<tour>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()));
}

// The same for a search that hands out `want`'s tours, stopping at the first difference (a
// search that lost a tour would otherwise go on looking for the next one for ever), and
// checking that it hands out no more when want is all play found.
int64_t first_difference(tour_search& s, const std::vector<tour>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (!s.next() || !std::equal(want[i].begin(), want[i].end(), s.squares())) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

constexpr size_t kBudget = size_t{24} << 20;
constexpr size_t kTinyBudget = 1;  // the smallest cache: 256 slots a level

// The fast search below path with a large cache (twice: the second run starts with what the
// first kept), a tiny one and none, each against play's tours.
void expect_as_play(const path_t& path, uint64_t limit) {
  const play_run want = run_play(path, limit);
  tour_cache large(kBudget), tiny(kTinyBudget);
  tour_cache* caches[] = {&large, &large, &tiny, nullptr};
  for (tour_cache* cache : caches) {
    SCOPED_TRACE(cache == nullptr ? "no cache" : cache == &tiny ? "tiny cache" : "cache");
    tour_search s(cache);
    s.start(path.data(), static_cast<int32_t>(path.size()));
    EXPECT_EQ(first_difference(s, want.tours), -1) << "the first tour that differs";
    if (want.exhausted) {
      EXPECT_FALSE(s.next()) << "exhausted searches stay exhausted";
    }
  }
}

TEST(TourSearch, FirstToursAsPlayFindsThem) {
  const struct {
    const char* square;
    uint64_t tours;
  } cases[] = {{"A8", 150000}, {"H1", 40000}, {"D4", 40000}, {"B4", 20000},
               {"E5", 20000},  {"G2", 20000}, {"H8", 20000}, {"A1", 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.square);
    expect_as_play({square_at(c.square)}, c.tours / kScale);
  }
}

// Random knight's paths: from a random square, a random free successor at each step, for
// `length` squares or until none is left (a dead end, whose subtree is the path itself).
path_t random_path(std::mt19937_64& random, int32_t first, int32_t length) {
  path_t p = {first};
  uint64_t used = square_bit(first);
  while (static_cast<int32_t>(p.size()) < length) {
    std::vector<int32_t> free;
    for (const int32_t* s = list[p.back()]; *s != 0; ++s) {
      if ((used & square_bit(*s)) == 0) free.push_back(*s);
    }
    if (free.empty()) break;
    p.push_back(free[random() % free.size()]);
    used |= square_bit(p.back());
  }
  return p;
}

// Preset paths whose subtrees play exhausts in milliseconds: the fast search hands out all
// of their tours, in order, and the counting walk gives play's calls and tours.
std::vector<path_t> preset_paths() {
  std::vector<path_t> paths = {
      squares_of(fixtures::kFirstTourA8, 40), squares_of(fixtures::kFirstTourH1, 40),
      squares_of(fixtures::kFirstTourA8, 42), squares_of(fixtures::kFirstTourA8, 49),
      squares_of(fixtures::kFirstTourA8, 50), squares_of(fixtures::kFirstTourA8, 53),
      squares_of(fixtures::kFirstTourA8, 63), squares_of(fixtures::kFirstTourA8, 64),
  };
  std::mt19937_64 random(20261220);
  const int32_t starts[] = {1, 8, 57, 64, 28, 29, 36, 37, 10, 19};  // corners, centre, others
  for (int32_t i = 0; i < 20; ++i) {
    // Wholly random: most of these hold no tour, some end in a dead end early.
    paths.push_back(random_path(random, starts[i % 10], 40 + static_cast<int32_t>(i % 8)));
    // The first tour's first 40 to 44 squares from the start, then a few random moves.
    const std::vector<tour> first = run_play({starts[i % 10]}, 1).tours;
    path_t p(first[0].begin(), first[0].begin() + 40 + i % 5);
    uint64_t used = 0;
    for (int32_t s : p) used |= square_bit(s);
    for (int32_t j = 0; j < i % 3; ++j) {
      std::vector<int32_t> next;
      for (const int32_t* s = list[p.back()]; *s != 0; ++s) {
        if ((used & square_bit(*s)) == 0) next.push_back(*s);
      }
      if (next.empty()) break;
      p.push_back(next[random() % next.size()]);
      used |= square_bit(p.back());
    }
    paths.push_back(p);
  }
  return paths;
}

TEST(TourSearch, ExhaustsSubtreesBelowPresetPaths) {
  int32_t with_tours = 0, dead_ends = 0;
  for (const path_t& path : preset_paths()) {
    SCOPED_TRACE(testing::Message() << path.size() << " squares preset, from " << path[0]);
    const play_run want = run_play(path, 0);
    ASSERT_TRUE(want.exhausted);
    expect_as_play(path, 0);
    const search_totals got = count_calls(path.data(), static_cast<int32_t>(path.size()));
    EXPECT_EQ(got.calls, want.jumps);
    EXPECT_EQ(got.tours, want.tours.size());
    with_tours += !want.tours.empty();
    dead_ends += path.size() < 64 && want.jumps == 1;
  }
  // The set holds both kinds of subtree; a change to it that lost either would show here.
  EXPECT_GE(with_tours, 10);
  EXPECT_GE(dead_ends, 1);
}

// Each tour of a long run split at tour n: the first n from a started search, the rest from a
// search resumed after tour n, concatenated, are play's.
void expect_resumed_as_play(const path_t& path, const std::vector<tour>& want,
                            const std::vector<size_t>& splits, tour_cache* cache) {
  const int32_t n = static_cast<int32_t>(path.size());
  for (size_t split : splits) {
    SCOPED_TRACE(testing::Message() << "resumed after tour " << split);
    tour_search s(cache);
    s.start(path.data(), n);
    std::vector<tour> got = take(s, split);
    ASSERT_EQ(got.size(), split);
    int32_t last[64];
    for (int32_t i = 0; i < 64; ++i) last[i] = want[split - 1][i];
    tour_search r(cache);
    ASSERT_TRUE(r.resume(path.data(), n, last));
    const std::vector<tour> rest = take(r, want.size() - split);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(first_difference(got, want), -1);
  }
}

TEST(TourSearch, ResumesAfterAnyTour) {
  tour_cache cache(kBudget);
  {
    // From whole-board starts: random tours, and the last tour of a unit of the parallel
    // engine (a change in the first 44 squares comes right after it).
    for (const char* square : {"A8", "H1", "D4"}) {
      SCOPED_TRACE(square);
      const play_run all = run_play({square_at(square)}, 30000 / kScale);
      std::vector<size_t> splits = {1, 2, all.tours.size() - 1};
      for (size_t i = 1; i < all.tours.size(); ++i) {
        if (std::memcmp(all.tours[i - 1].data(), all.tours[i].data(), 44) != 0) {
          splits.push_back(i);
          break;
        }
      }
      ASSERT_EQ(splits.size(), 4u) << "no unit boundary in the run";
      std::mt19937_64 random(7);
      for (int32_t i = 0; i < 4; ++i) splits.push_back(1 + random() % (all.tours.size() - 1));
      expect_resumed_as_play({square_at(square)}, all.tours, splits, &cache);
    }
  }
  // Below a preset path, with the cache warm, so that splits fall inside replayed subtrees;
  // and after the last tour, where nothing is left.
  const path_t path = squares_of(fixtures::kFirstTourA8, 40);
  const play_run all = run_play(path, 0);
  ASSERT_GT(all.tours.size(), 1000u);
  tour_search warm(&cache);
  warm.start(path.data(), 40);
  take(warm, 0);
  const uint64_t hits = cache.stats().hits;
  std::vector<size_t> splits = {all.tours.size()};
  std::mt19937_64 random(11);
  for (int32_t i = 0; i < 8; ++i) splits.push_back(1 + random() % all.tours.size());
  expect_resumed_as_play(path, all.tours, splits, &cache);
  EXPECT_GT(cache.stats().hits, hits) << "no split fell where the cache is used";
  expect_resumed_as_play(path, all.tours, splits, nullptr);
}

TEST(TourSearch, ResumeRefusesWhatIsNotAPathBelowIt) {
  const path_t path = squares_of(fixtures::kFirstTourA8, 40);
  int32_t last[64];
  for (int32_t i = 0; i < 64; ++i) last[i] = squares_of(fixtures::kFirstTourA8, 64)[i];
  tour_search s(nullptr);
  EXPECT_TRUE(s.resume(path.data(), 40, last));
  std::swap(last[50], last[51]);  // no longer knight's moves
  EXPECT_FALSE(s.resume(path.data(), 40, last));
  EXPECT_FALSE(s.next());
  std::swap(last[50], last[51]);
  last[63] = last[10];  // a square twice
  EXPECT_FALSE(s.resume(path.data(), 40, last));
  std::swap(last[63], last[10]);
  const path_t other = squares_of(fixtures::kFirstTourH1, 40);
  EXPECT_FALSE(s.resume(other.data(), 40, last));  // does not begin with the path
}

// With last_depth 43 the search hands out the 44-square paths below which play can still
// find a tour, in play's order: the tours below them, concatenated, are play's.
TEST(TourSearch, HandsOutUnitPathsInPlaysOrder) {
  const path_t path = squares_of(fixtures::kFirstTourA8, 36);
  const play_run want = run_play(path, 0);
  ASSERT_TRUE(want.exhausted);
  tour_search units(nullptr, 43);
  units.start(path.data(), 36);
  std::vector<tour> got;
  int32_t count = 0;
  while (units.next()) {
    ++count;
    tour_search below(nullptr);
    below.start(units.squares(), 44);
    const std::vector<tour> t = take(below, 0);
    got.insert(got.end(), t.begin(), t.end());
  }
  EXPECT_GT(count, 1);
  EXPECT_EQ(first_difference(got, want.tours), -1);
}

// The splitter with its depth changed between units, up and down, at random and to the
// ends of its range: the tours below its units, concatenated, are still play's, and each unit
// is as deep as asked or, while the cut has yet to leave a deeper node, deeper.
TEST(Splitter, DepthChangedBetweenUnitsKeepsPlaysOrder) {
  const path_t path = squares_of(fixtures::kFirstTourA8, 34);
  const play_run want = run_play(path, 0);
  ASSERT_TRUE(want.exhausted);
  ASSERT_GT(want.tours.size(), 1000u);
  std::mt19937 rng(20270102);
  splitter cut;
  cut.begin(path.data(), 34);
  std::vector<tour> got;
  std::set<int32_t> depths;
  int32_t asked = kSplit, unit[64], n = 0;
  while (cut.next(unit, &n)) {
    EXPECT_GE(n, asked);  // never shallower than asked
    EXPECT_LE(n, kSplit);
    depths.insert(n);
    tour_search below(nullptr);
    below.start(unit, n);
    const std::vector<tour> t = take(below, 0);
    got.insert(got.end(), t.begin(), t.end());
    asked = 35 + static_cast<int32_t>(rng() % (kSplit - 34));
    cut.set_depth(asked);
  }
  EXPECT_GT(depths.size(), 5u) << "units of many depths";
  EXPECT_EQ(first_difference(got, want.tours), -1);
}

TEST(TourCache, KeepsAndReplaysUnderATinyBudget) {
  // A run long enough that the smallest cache fills up many times over.
  const path_t start = {square_at("A8")};
  const play_run want = run_play(start, 60000 / kScale);
  tour_cache tiny(kTinyBudget);
  EXPECT_LT(tiny.bytes(), size_t{16} << 10);
  tour_search s(&tiny);
  s.start(start.data(), 1);
  EXPECT_EQ(first_difference(s, want.tours), -1);
  const cache_stats& st = tiny.stats();
  EXPECT_GT(st.hits, 0u);
  EXPECT_GT(st.stored, 256u * kLevels) << "no slot was taken over";
  EXPECT_GT(st.dropped, 0u) << "no subtree was too large for the ring";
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

[[noreturn]] void search_without_room(const path_t& path, const std::vector<tour>& want) {
  tour_cache cache(kBudget);
  const rlimit limit = {address_space_in_use() + (8 << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  if (mmap(nullptr, 16 << 20, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
    std::fprintf(stderr, "the limit leaves room for the cache");
    std::exit(2);
  }
  if (cache.ready()) std::exit(3);
  tour_search s(&cache);
  s.start(path.data(), static_cast<int32_t>(path.size()));
  std::exit(first_difference(s, want) == -1 && !s.next() ? 0 : 1);
}

TEST(TourCacheDeathTest, SearchesWithoutTheCacheWhenItsMemoryIsRefused) {
  const path_t path = squares_of(fixtures::kFirstTourA8, 40);
  const play_run want = run_play(path, 0);
  EXPECT_EXIT(search_without_room(path, want.tours), testing::ExitedWithCode(0), "");
}
#endif

// The neighbour counts against a count of each square's successor row.
TEST(Prune, CountsFreeNeighboursInEveryDirection) {
  std::mt19937_64 random(3);
  for (int32_t trial = 0; trial < 2000; ++trial) {
    const uint64_t set = trial == 0 ? ~uint64_t{0} : random() & random();
    const neighbours n = count_free_neighbours(set);
    for (int32_t s = 1; s <= 64; ++s) {
      int32_t count = 0;
      for (const int32_t* t = list[s]; *t != 0; ++t) count += (set & square_bit(*t)) != 0;
      const uint64_t b = square_bit(s);
      ASSERT_EQ((n.n1 & b) != 0, count >= 1) << s;
      ASSERT_EQ((n.n2 & b) != 0, count >= 2) << s;
      ASSERT_EQ((n.n3 & b) != 0, count >= 3) << s;
    }
  }
}

uint64_t reach_of(int32_t square) {
  uint64_t r = 0;
  for (const int32_t* t = list[square]; *t != 0; ++t) r |= square_bit(*t);
  return r;
}

// Whether some knight's path from `from` runs through every square of `left` once.
bool path_exists(int32_t from, uint64_t left) {
  if (left == 0) return true;
  for (const int32_t* t = list[from]; *t != 0; ++t) {
    if ((left & square_bit(*t)) != 0 && path_exists(*t, left & ~square_bit(*t))) return true;
  }
  return false;
}

// Whether the search may enter `to` from a node whose free squares are `free` (to among them).
bool allowed(int32_t to, uint64_t free) {
  return completable(free & ~square_bit(to), reach_of(to), count_free_neighbours(free));
}

uint64_t set_of(std::initializer_list<const char*> names) {
  uint64_t m = 0;
  for (const char* s : names) m |= square_bit(square_at(s));
  return m;
}

// Small positions built for each rule: the move to `to` with `free` the squares free before it.
TEST(Prune, EachRuleOnAPositionBuiltForIt) {
  const struct {
    const char* what;
    const char* to;
    uint64_t free;
    bool allowed;
  } cases[] = {
      // A8's neighbours are B6 and C7. With both taken A8 can be on no path: (a).
      {"a corner cut off", "D4", set_of({"D4", "A8", "E6", "G7", "E8"}), false},
      // The same corner cut off, but reachable and the last square: the move ends the tour.
      {"the last square, reachable", "B6", set_of({"B6", "A8"}), true},
      {"the last square, out of reach", "B6", set_of({"B6", "A7"}), false},
      // A8's only free neighbour is the square moved to: after the move it has none.
      {"a corner left with no neighbour", "B6", set_of({"B6", "A8", "D7", "F8"}), false},
      // The chain A8 C7 E8 D6 F7 H8 has two ends, A8 and H8, and D5 reaches neither: both could
      // only be the last square: (b).
      {"two squares that can only be last", "D5",
       set_of({"D5", "A8", "C7", "E8", "D6", "F7", "H8"}), false},
      // The same chain from B6, which reaches A8: B6 A8 C7 E8 D6 F7 H8 is a path.
      {"a path", "B6", set_of({"B6", "A8", "C7", "E8", "D6", "F7", "H8"}), true},
      // C8 hangs from D6 as a third end; B6 reaches A8 and C8, so one only-last square, but
      // three squares that must be ends.
      {"three ends", "B6", set_of({"B6", "A8", "C7", "E8", "D6", "F7", "H8", "C8"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t to = square_at(c.to);
    const uint64_t left = c.free & ~square_bit(to);
    // The expectation is held to an exhaustive search first, so that it is right.
    ASSERT_EQ(path_exists(to, left), c.allowed);
    EXPECT_EQ(allowed(to, c.free), c.allowed);
  }
}

// Near the ends of real tours, with a few random moves to leave other shapes: whenever a rule
// rejects a move, no path through the free squares exists (no tour is lost), and the rules
// reject many moves.
TEST(Prune, RejectsOnlyMovesThatLeadToNoTour) {
  std::vector<tour> pool;
  for (const char* square : {"A8", "H1", "D4", "E5"}) {
    const play_run r = run_play({square_at(square)}, 3000);
    for (size_t i = 0; i < r.tours.size(); i += 100) pool.push_back(r.tours[i]);
  }
  std::mt19937_64 random(5);
  int32_t rejected = 0, checked = 0;
  for (int32_t trial = 0; trial < 4000; ++trial) {
    const tour& t = pool[random() % pool.size()];
    const int32_t m = 3 + static_cast<int32_t>(random() % 14);  // free squares at the end
    const int32_t detour = static_cast<int32_t>(random() % 4);
    path_t p(t.begin(), t.begin() + (64 - m - detour));
    uint64_t free = ~uint64_t{0};
    for (int32_t s : p) free &= ~square_bit(s);
    for (int32_t i = 0; i < detour; ++i) {
      std::vector<int32_t> next;
      for (const int32_t* s = list[p.back()]; *s != 0; ++s) {
        if ((free & square_bit(*s)) != 0) next.push_back(*s);
      }
      if (next.empty()) break;
      p.push_back(next[random() % next.size()]);
      free &= ~square_bit(p.back());
    }
    for (const int32_t* to = list[p.back()]; *to != 0; ++to) {
      if ((free & square_bit(*to)) == 0) continue;
      ++checked;
      const bool exists = path_exists(*to, free & ~square_bit(*to));
      if (allowed(*to, free)) continue;
      ++rejected;
      ASSERT_FALSE(exists) << "a tour would be lost";
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_GT(rejected, checked / 10);
}

}  // namespace
}  // namespace hoppath
