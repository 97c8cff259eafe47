// The fast engine against the literal one: the same tables and the same report bytes after
// the same tours, with the report moment anywhere in a tour. Built twice: with the five
// functions alone, and with two more added (HOPPATH_USER_HASH names the user's library).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/pool.h"
#include "collisions/counter.h"
#include "collisions/packed.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/catalogue.h"
#include "hashing/crc32_slice8.h"
#include "hashing/library.h"
#include "report/pairs.h"
#include "search/play.h"
#include "tests/fixtures.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

struct EngineRun {
  slot_table t[kMaxFunctions];
  std::string out;
  uint64_t derivatives = 0;
  uint64_t tours = 0;
  uint64_t jumps = 0;
};

// Counters that increments carry out of: every 16th bucket starts at 254 (two increments
// carry into the middle part) and the one after it at 2^24 - 1 (one carries into the top byte).
constexpr uint32_t kFilled[2] = {254, 0xFFFFFF};

// Fresh zeroed tables, packed for the fast engine, the buckets above filled if `filled`.
// Tables come from calloc: only touched pages cost memory.
void fresh_tables(bool packed, bool filled = false) {
  constexpr size_t kBucketSlots = size_t{1} << kBucketBits;
  for (int f = 0; f < tables_in_use; ++f) {
    slot_table& t = tables[f];
    t = {};
    t.slots = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
    t.packed = packed;
    ASSERT_NE(t.slots, nullptr);
    for (int b = 0; filled && b < kBuckets; ++b) {
      if (b % 16 > 1) continue;
      const uint32_t v = kFilled[b % 16];
      const size_t first = size_t(b) << kBucketBits;
      if (!packed) {
        std::fill(t.slots + first, t.slots + first + kBucketSlots, v);
        continue;
      }
      std::memset(low_part(t) + first, v & 0xFF, kBucketSlots);
      if (v > 0xFF) {
        std::fill(mid_part(t) + first, mid_part(t) + first + kBucketSlots, uint16_t(v >> 8));
        t.carried[b] = kCarriedToMid;
      }
    }
  }
}

// The first slot whose counters differ, or -1.
// The first slot whose counter in a is not b's plus `plus`, or -1.
int64_t first_difference(const slot_table& a, const slot_table& b, uint32_t plus = 0) {
  for (size_t i = 0; i < kSlots; ++i) {
    if (counter(a, i) != counter(b, i) + plus) return static_cast<int64_t>(i);
  }
  return -1;
}

// Runs `count` tours from `start` with the given tour step into fresh tables, starting with
// the derivative counter at `first`.
void run_engine(void (*step)(), int32_t start, uint64_t count, uint64_t first, bool first_done,
                EngineRun& r, bool filled = false) {
  ASSERT_NO_FATAL_FAILURE(fresh_tables(step == fast_tour, filled));
  reset_search();
  reset_tally();
  derivatives = first;
  first_tour_done = first_done;
  on_tour = step;
  tours_target = count;
  ::testing::internal::CaptureStdout();
  const bool reached = play(start);
  counter_flush();
  r.out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reached);
  std::memcpy(r.t, tables, sizeof(slot_table) * tables_in_use);
  r.derivatives = derivatives;
}

void release(EngineRun& r) {
  for (int f = 0; f < tables_in_use; ++f) std::free(r.t[f].slots);
}

void release_tables() {
  for (int f = 0; f < tables_in_use; ++f) std::free(tables[f].slots);
}

class Engine : public ::testing::Test {
 protected:
  // The smallest rooms, so that the workers stop to apply them every thousand tours or so.
  static void SetUpTestSuite() {
#ifdef HOPPATH_USER_HASH
    // The same tests with two functions added: one from the catalogue and one from a user's
    // library, each with a table of its own counted beside the five.
    const named_hash* xxh32 = find_hash("xxh32");
    ASSERT_NE(xxh32, nullptr);
    const library_hash user = load_library_hash(HOPPATH_USER_HASH ":fnv1a_32");
    ASSERT_NE(user.fn, nullptr) << user.error;
    ASSERT_TRUE(add_hash(xxh32->name, xxh32->source, xxh32->fn));
    ASSERT_TRUE(add_hash(user.symbol, user.file, user.fn));
    tables_in_use = kFunctions + added_count;
#endif
    build_crc_tables();
    tour_slots_init();
    pool_start(3);
#ifdef HOPPATH_COUNT_HERE
    // The same cases with the counting done on the calling thread, as on one processor.
    ASSERT_TRUE(counter_start_here(fast_hasher(), 0, 0));
#else
    ASSERT_EQ(counter_start(fast_hasher(), 3, 0, 0), 3);
#endif
  }
  static void expect_same(int32_t start, uint64_t count, uint64_t first, bool first_done) {
    EngineRun ref, fast;
    run_engine(hash_tour, start, count, first, first_done, ref);
    run_engine(fast_tour, start, count, first, first_done, fast);
    EXPECT_EQ(fast.out, ref.out);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    for (int f = 0; f < tables_in_use; ++f) {
      EXPECT_EQ(first_difference(fast.t[f], ref.t[f]), -1) << "table " << f;
      EXPECT_EQ(fast.t[f].free_slots, ref.t[f].free_slots);
      EXPECT_EQ(fast.t[f].max_collisions, ref.t[f].max_collisions);
      EXPECT_EQ(fast.t[f].slots_at_max, ref.t[f].slots_at_max);
    }
    release(ref);
    release(fast);
  }
};

TEST_F(Engine, SameTablesAndFirstTourFromSeveralSquares) {
  for (int32_t start : {1, 64, 34}) expect_same(start, 150, 0, false);
}

// With the counter started just short of a report moment: the report must see every
// derivative up to number 2^26 - 1 and none after, wherever it falls in a tour.
TEST_F(Engine, ReportMomentAnywhereInATour) {
  struct Case {
    uint64_t before;  // derivatives counted before the report is due
    const char* where;
  } cases[] = {
      {1, "first derivative of the first tour"}, {63, "i = 62 of the first tour"},
      {64, "last derivative of the first tour"}, {65, "first derivative of the second tour"},
      {64 * 99 + 63, "i = 62 of tour 100"},      {64 * 120, "last derivative of tour 120"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    expect_same(1, 130, kSlotMask - c.before, true);
  }
}

// With --pairs, from several squares: the report falls on the last derivative of the last tour,
// so the literal engine's plain tables at the end are those the report scanned, and a direct
// count over them gives each pairs line. Counters start filled where increments carry.
TEST_F(Engine, PairsLinesAreADirectCountOfTheLiteralTables) {
  constexpr uint64_t kTours = 130;
  count_pairs = true;
  for (int32_t start : {1, 64, 34}) {
    SCOPED_TRACE(start);
    EngineRun ref, fast;
    run_engine(hash_tour, start, kTours, kSlotMask - 64 * kTours, true, ref, true);
    run_engine(fast_tour, start, kTours, kSlotMask - 64 * kTours, true, fast, true);
    EXPECT_EQ(fast.out, ref.out);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = ref.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(ref.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u * tables_in_use);
    for (int f = 0; f < tables_in_use; ++f) {
      unsigned __int128 direct = 0;
      for (size_t i = 0; i < kSlots; ++i) {
        const unsigned __int128 c = ref.t[f].slots[i];
        if (c > 1) direct += c * (c - 1) / 2;
      }
      char text[kPairTextSize];
      std::string label = f < kFunctions ? kFunctionNames[f] : added[f - kFunctions].name;
      label.resize(kLabelWidth, ' ');
      EXPECT_EQ(lines[tables_in_use + f],
                label + ": CollidingPairs = " + pair_text(direct, true, text));
      EXPECT_TRUE(fast.t[f].pairs == direct) << f;
    }
    release(ref);
    release(fast);
  }
  count_pairs = false;
}

// Below a preset path, so that the subtree can be walked to its end: the parallel engine's
// totals are play's, its tables the literal engine's, and the path is left as it was.
TEST_F(Engine, ParallelExhaustsASubtreeLikePlay) {
  for (int32_t preset : {40, 38}) {
    SCOPED_TRACE(preset);
    int32_t path[64];
    const char* text = fixtures::kFirstTourA8;
    for (int i = 0; i < 64; ++i)
      path[i] = (text[2 * i] - 'A' + 1) + 8 * (8 - (text[2 * i + 1] - '0'));
    EngineRun ref, fast;
    for (EngineRun* r : {&ref, &fast}) {
      ASSERT_NO_FATAL_FAILURE(fresh_tables(r == &fast));
      reset_search();
      reset_tally();
      first_tour_done = true;
      set_path(path, preset);
      jumps = 5;  // play adds to what it finds
      bool reached;
      if (r == &ref) {
        on_tour = hash_tour;
        reached = play(path[preset]);
      } else {
        reached = parallel_walk(path[preset], 4, [] {});
        counter_flush();
      }
      EXPECT_FALSE(reached);
      r->derivatives = derivatives;
      r->tours = tours;
      r->jumps = jumps;
      EXPECT_EQ(k, preset);
      for (int32_t s = 1; s <= 64; ++s) {
        EXPECT_EQ(board[s], std::find(path, path + preset, s) != path + preset ? 1 : 0) << s;
      }
      std::memcpy(r->t, tables, sizeof(slot_table) * tables_in_use);
    }
    EXPECT_GT(ref.tours, 1000u) << "the subtree should hold enough tours for many units";
    EXPECT_EQ(fast.tours, ref.tours);
    EXPECT_EQ(fast.jumps, ref.jumps);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    for (int f = 0; f < tables_in_use; ++f) {
      EXPECT_EQ(first_difference(fast.t[f], ref.t[f]), -1) << f;
    }
    release(ref);
    release(fast);
  }
}

TEST_F(Engine, TourRunsCountedByTheWorkers) {
  // The first 6,000 tours from A8, counted by the literal engine and as queued runs of 1 to
  // 300 tours, with many stops of the workers in between.
  constexpr int kTours = 6000;
  static std::vector<uint8_t> squares;
  squares.clear();
  EngineRun ref;
  run_engine(
      [] {
        hash_tour();
        squares.insert(squares.end(), moves, moves + 64);
      },
      1, kTours, 0, false, ref);
  ASSERT_EQ(squares.size(), size_t{64} * kTours);

  // From counters that all start at `start`, so that 254 and 255 carry at once. Under
  // ThreadSanitizer every read of the tables is slow: one start then, the one that carries.
#ifdef HOPPATH_TSAN
  const uint8_t starts[] = {255};
#else
  const uint8_t starts[] = {0, 254, 255};
#endif
  for (uint8_t start : starts) {
    SCOPED_TRACE(int{start});
    ASSERT_NO_FATAL_FAILURE(fresh_tables(true));
    for (int f = 0; f < tables_in_use; ++f) std::memset(low_part(tables[f]), start, kSlots);
    static std::atomic<int> done;  // called on the workers
    done = 0;
    int runs = 0;
    for (int t = 0, n = 1; t < kTours; t += n, n = n * 7 % 301 + 1) {
      n = std::min(n, kTours - t);
      count_tours({&squares[size_t{64} * t], 64, n, [](void*) { ++done; }, nullptr});
      ++runs;
    }
    counter_flush();
    EXPECT_EQ(done, runs);
    for (int f = 0; f < tables_in_use; ++f) {
      EXPECT_EQ(first_difference(tables[f], ref.t[f], start), -1) << f;
    }
    release_tables();
  }
  release(ref);
}

}  // namespace
}  // namespace hoppath
