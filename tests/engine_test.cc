// The fast engine against the literal one: the same tables and the same report bytes after
// the same tours, on any number of threads, with the report moment anywhere in a tour, rooms
// small enough to be applied every few tours and a thread that takes its time. Built twice:
// with the five functions alone, and with two more added (HOPPATH_USER_HASH names the
// user's library).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/out.h"
#include "collisions/dispatch.h"
#include "collisions/packed.h"
#include "collisions/rooms.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "engine/literal.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "engine/testing.h"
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

// The fast engine's runs take every thread they are given, however short, the threads start
// together, and the units are the smallest the engine cuts, so that even a run of a hundred
// tours is shared among them.
engine_hooks hooks;

// The tables every run of these tests counts in and the functions it adds, as a run owns them.
table_set tables;
added_set added;

void reset_hooks() {
  hooks.room = hooks.key_room = 0;
  hooks.key_lists = false;
  hooks.slow_thread = -1;
  hooks.slow_micros = 0;
  hooks.alone_tours = 0;
  hooks.unit_squares = 44;
  hooks.start_together = true;
}

// Fresh zeroed tables, packed for the fast engine, the buckets above filled if `filled`.
// Tables come from calloc: only touched pages cost memory.
void fresh_tables(bool packed, bool filled = false) {
  constexpr size_t kBucketSlots = size_t{1} << kBucketBits;
  for (int f = 0; f < tables.in_use; ++f) {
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

// Runs `count` tours from `start` into fresh tables (filled as fresh_tables says), starting
// with the derivative counter at `first`: with the literal engine (threads 0) or the fast one
// on `threads` threads.
void run_engine(int threads, int32_t start, uint64_t count, uint64_t first, bool first_done,
                EngineRun& r, bool filled = false) {
  ASSERT_NO_FATAL_FAILURE(fresh_tables(threads != 0, filled));
  play_state s;
  out_writer out(1);
  tally t;
  t.tables = &tables;
  t.added = &added;
  t.out = &out;
  t.derivatives = first;
  t.first_tour_done = first_done;
  s.tours_target = count;
  ::testing::internal::CaptureStdout();
  bool reached;
  if (threads == 0) {
    s.on_tour = hash_found_tour;
    s.context = &t;
    reached = play(s, start);
  } else {
    walk_options o;
    o.threads = threads;
    o.settle = true;
    o.hooks = &hooks;
    reached = parallel_walk(s, t, start, o);
  }
  r.out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reached);
  if (threads > 1) {
    // The run must have had its threads and shared its work among them: otherwise it tests
    // one thread, whatever it names.
    EXPECT_EQ(hooks.started.load(), threads);
    EXPECT_GE(hooks.took_part.load(), 2) << "of " << threads << " threads";
    EXPECT_LE(hooks.took_part.load(), threads);
  }
  std::memcpy(r.t, tables.table, sizeof(slot_table) * tables.in_use);
  r.derivatives = t.derivatives;
  r.tours = s.tours;
}

void release(EngineRun& r) {
  for (int f = 0; f < tables.in_use; ++f) std::free(r.t[f].slots);
}

void release_tables() {
  for (int f = 0; f < tables.in_use; ++f) std::free(tables[f].slots);
}

constexpr int kTours = 6000;

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef HOPPATH_USER_HASH
    // The same tests with two functions added: one from the catalogue and one from a user's
    // library, each with a table of its own counted beside the five.
    const named_hash* xxh32 = find_hash("xxh32");
    ASSERT_NE(xxh32, nullptr);
    const library_hash user = load_library_hash(HOPPATH_USER_HASH ":fnv1a_32");
    ASSERT_NE(user.fn, nullptr) << user.error;
    ASSERT_TRUE(added.add(xxh32->name, xxh32->source, xxh32->fn));
    ASSERT_TRUE(added.add(user.symbol, user.file, user.fn));
    tables.in_use = kFunctions + added.count;
#endif
    tour_slots_init();
  }
  void SetUp() override {
    reset_hooks();
  }
  static void expect_same(int threads, int32_t start, uint64_t count, uint64_t first,
                          bool first_done) {
    EngineRun ref, fast;
    run_engine(0, start, count, first, first_done, ref);
    run_engine(threads, start, count, first, first_done, fast);
    EXPECT_EQ(fast.out, ref.out);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    EXPECT_EQ(fast.tours, ref.tours);
    for (int f = 0; f < tables.in_use; ++f) {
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
  const std::pair<int, int32_t> cases[] = {{1, 1}, {3, 64}, {8, 34}, {8, 1}};
  for (const auto& [threads, start] : cases) {
    SCOPED_TRACE(std::to_string(threads) + " threads from " + std::to_string(start));
    expect_same(threads, start, 150, 0, false);
  }
}

// With the counter started just short of a report moment: the report must see every
// derivative up to number 2^26 - 1 and none after, wherever it falls in a tour. The literal
// engine's tables after the run hold the rest of the tour as well.
TEST_F(Engine, ReportMomentAnywhereInATour) {
  struct Case {
    uint64_t before;  // derivatives counted before the report is due
    const char* where;
  } cases[] = {
      {1, "first derivative of the first tour"}, {63, "i = 62 of the first tour"},
      {64, "last derivative of the first tour"}, {65, "first derivative of the second tour"},
      {64 * 99 + 63, "i = 62 of tour 100"},      {64 * 120, "last derivative of tour 120"}};
  int threads = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(threads) + " threads, " + c.where);
    expect_same(threads, 1, 130, kSlotMask - c.before, true);
    threads = threads == 1 ? 4 : 1;
  }
}

// The report's CRC keys gathered as bitmaps (where the processor has a kernel for them) or as
// lists, and some buckets not gathered at all, their keys read from the sets (key rooms of 4),
// into counters that carry: each the literal engine's tables and bytes.
TEST_F(Engine, KeysAsBitmapsOrListsCountAlike) {
  // Enough tours before the report that every thread hashes some of them.
  constexpr uint64_t kRunTours = 4000;
  const uint64_t first = kSlotMask - 64 * 3000 - 5;
  struct Case {
    const char* what;
    bool lists;
    uint32_t key_room;
  } cases[] = {
      {"bitmaps", false, 0}, {"lists", true, 0}, {"bitmaps, buckets not gathered", false, 4}};
  EngineRun ref;
  run_engine(0, 1, kRunTours, first, true, ref, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.lists && best_key_bits() == nullptr) {
      std::printf("%s: no bit-sliced kernel on this processor, gathered as lists\n", c.what);
    }
    hooks.key_lists = c.lists;
    hooks.key_room = c.key_room;
    EngineRun fast;
    run_engine(4, 1, kRunTours, first, true, fast, true);
    EXPECT_EQ(fast.out, ref.out);
    for (int f = 0; f < tables.in_use; ++f) {
      EXPECT_EQ(first_difference(fast.t[f], ref.t[f]), -1) << "table " << f;
    }
    release(fast);
  }
  release(ref);
}

// Two reports with key rooms of 4: in the first interval's few tours most buckets are
// gathered, in the second's 2^20 none is, and nothing of the first may be applied again with
// the second. The lists' run (held to the literal engine above) is the reference.
TEST_F(Engine, EveryReportGathersItsOwnKeys) {
#if defined(__SANITIZE_ADDRESS__) || defined(HOPPATH_TSAN)
  GTEST_SKIP() << "2^20 tours twice, too slow under a sanitizer; the Release build runs it";
#endif
  const uint64_t tours = 3000 + (uint64_t{1} << 20) + 100;
  const uint64_t first = kSlotMask - 64 * 3000 - 5;
  hooks.key_room = 4;
  if (best_key_bits() == nullptr) {
    std::printf("no bit-sliced kernel on this processor: both runs gather lists\n");
  }
  EngineRun lists, bitmaps;
  hooks.key_lists = true;
  run_engine(4, 1, tours, first, true, lists, true);
  hooks.key_lists = false;
  run_engine(4, 1, tours, first, true, bitmaps, true);
  EXPECT_EQ(bitmaps.out, lists.out);
  EXPECT_GE(std::count(lists.out.begin(), lists.out.end(), '\n'), 2 * tables.in_use);
  for (int f = 0; f < tables.in_use; ++f) {
    EXPECT_EQ(first_difference(bitmaps.t[f], lists.t[f]), -1) << "table " << f;
  }
  release(lists);
  release(bitmaps);
}

// With --pairs, from several squares: the report falls on the last derivative of the last tour,
// so the literal engine's plain tables at the end are those the report scanned, and a direct
// count over them gives each pairs line. Counters start filled where increments carry.
TEST_F(Engine, PairsLinesAreADirectCountOfTheLiteralTables) {
  constexpr uint64_t kTours = 130;
  tables.count_pairs = true;
  for (int32_t start : {1, 64, 34}) {
    SCOPED_TRACE(start);
    EngineRun ref, fast;
    run_engine(0, start, kTours, kSlotMask - 64 * kTours, true, ref, true);
    run_engine(3, start, kTours, kSlotMask - 64 * kTours, true, fast, true);
    EXPECT_EQ(fast.out, ref.out);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = ref.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(ref.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u * tables.in_use);
    for (int f = 0; f < tables.in_use; ++f) {
      unsigned __int128 direct = 0;
      for (size_t i = 0; i < kSlots; ++i) {
        const unsigned __int128 c = ref.t[f].slots[i];
        if (c > 1) direct += c * (c - 1) / 2;
      }
      char text[kPairTextSize];
      std::string label = f < kFunctions ? kFunctionNames[f] : added[f - kFunctions].name;
      label.resize(kLabelWidth, ' ');
      EXPECT_EQ(lines[tables.in_use + f],
                label + ": CollidingPairs = " + pair_text(direct, true, text));
      EXPECT_TRUE(fast.t[f].pairs == direct) << f;
    }
    release(ref);
    release(fast);
  }
  tables.count_pairs = false;
}

// Rooms so small that every thread applies its own every few tours, keys included, and one
// thread that sleeps before each piece of work it takes, so that the others finish the
// report around it: the same tables.
TEST_F(Engine, TinyRoomsAndASlowThread) {
  hooks.room = 96;
  hooks.key_room = 4;
  // Under ThreadSanitizer every comparison of the tables is slow: one case, with more than
  // four threads, across the report moment, and the slow thread one of them.
#ifdef HOPPATH_TSAN
  const int thread_counts[] = {5};
#else
  const int thread_counts[] = {2, 5};
#endif
  for (int threads : thread_counts) {
    for (unsigned micros : {0u, 2000u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, one " + std::to_string(micros) +
                   " us late");
      hooks.slow_thread = 1;
      hooks.slow_micros = micros;
      expect_same(threads, 1, 400, kSlotMask - 64 * 200 - 17, true);
    }
  }
}

// The engine run again and again in one process, back to back, on many threads, each run
// across a report moment with units of depths drawn at random: a thread of one run must be
// gone before the next starts, and nothing of a run may leak into the next. Every run gives
// the literal engine's tables and bytes.
TEST_F(Engine, BackToBackRunsOnManyThreads) {
  constexpr uint64_t kRunTours = 300;
  const uint64_t first = kSlotMask - 64 * 150 - 9;
  EngineRun ref;
  run_engine(0, 1, kRunTours, first, true, ref);
  hooks.unit_squares = -1;
#ifdef HOPPATH_TSAN
  const int runs = 3;
#else
  const int runs = 12;
#endif
  for (int r = 0; r < runs; ++r) {
    const int threads = 4 + r % 5;
    SCOPED_TRACE("run " + std::to_string(r) + " on " + std::to_string(threads) + " threads");
    EngineRun fast;
    run_engine(threads, 1, kRunTours, first, true, fast);
    EXPECT_EQ(fast.out, ref.out);
    EXPECT_EQ(fast.tours, ref.tours);
    for (int f = 0; f < tables.in_use; ++f) {
      EXPECT_EQ(first_difference(fast.t[f], ref.t[f]), -1) << "table " << f;
    }
    release(fast);
  }
  release(ref);
}

// Below a preset path, so that the subtree can be walked to its end: the engine's totals are
// play's, its tables the literal engine's, and the path is left as it was.
TEST_F(Engine, ParallelExhaustsASubtreeLikePlay) {
  for (int32_t preset : {40, 38, 50}) {
    SCOPED_TRACE(preset);
    int32_t path[64];
    const char* text = fixtures::kFirstTourA8;
    for (int i = 0; i < 64; ++i)
      path[i] = (text[2 * i] - 'A' + 1) + 8 * (8 - (text[2 * i + 1] - '0'));
    EngineRun ref, fast;
    for (EngineRun* r : {&ref, &fast}) {
      ASSERT_NO_FATAL_FAILURE(fresh_tables(r == &fast));
      play_state search;
      out_writer out(1);
      tally counted;
      counted.tables = &tables;
      counted.added = &added;
      counted.out = &out;
      counted.first_tour_done = true;
      set_path(search, path, preset);
      search.jumps = 5;  // play adds to what it finds
      bool reached;
      if (r == &ref) {
        search.on_tour = hash_found_tour;
        search.context = &counted;
        reached = play(search, path[preset]);
      } else {
        walk_options o;
        o.threads = 4;
        o.settle = true;
        o.hooks = &hooks;
        reached = parallel_walk(search, counted, path[preset], o);
      }
      EXPECT_FALSE(reached);
      r->derivatives = counted.derivatives;
      r->tours = search.tours;
      r->jumps = search.jumps;
      EXPECT_EQ(search.k, preset);
      for (int32_t s = 1; s <= 64; ++s) {
        EXPECT_EQ(search.board[s], std::find(path, path + preset, s) != path + preset ? 1 : 0) << s;
      }
      std::memcpy(r->t, tables.table, sizeof(slot_table) * tables.in_use);
    }
    if (preset != 50) {
      EXPECT_GT(ref.tours, 1000u) << "the subtree should hold enough tours for many units";
    }
    EXPECT_EQ(fast.tours, ref.tours);
    EXPECT_EQ(fast.jumps, ref.jumps);
    EXPECT_EQ(fast.derivatives, ref.derivatives);
    for (int f = 0; f < tables.in_use; ++f) {
      EXPECT_EQ(first_difference(fast.t[f], ref.t[f]), -1) << f;
    }
    release(ref);
    release(fast);
  }
}

// A room set on its own: 6,000 tours sorted into rooms of a few lines and keys a bucket,
// applied whenever one is full, bucket by bucket in an odd order. From counters that all
// start at `start`, so that 254 and 255 carry at once; the literal engine's tables plus
// `start` are what must come out. Under ThreadSanitizer every read of the tables is slow: one
// start then, the one that carries.
TEST_F(Engine, RoomSetCountsLikeTheLiteralEngine) {
  static std::vector<int32_t> all;
  all.clear();
  EngineRun ref;
  ASSERT_NO_FATAL_FAILURE(fresh_tables(false));
  play_state search;
  out_writer out(1);
  tally counted;
  counted.tables = &tables;
  counted.added = &added;
  counted.out = &out;
  counted.first_tour_done = true;
  search.tours_target = kTours;
  search.context = &counted;
  search.on_tour = [](play_state& s, void* t) {
    hash_found_tour(s, t);
    all.insert(all.end(), s.moves, s.moves + 64);
  };
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(play(search, 1));
  ::testing::internal::GetCapturedStdout();
  std::memcpy(ref.t, tables.table, sizeof(slot_table) * tables.in_use);
#ifdef HOPPATH_TSAN
  const uint8_t starts[] = {255};
#else
  const uint8_t starts[] = {0, 254, 255};
#endif
  const tour_hasher h = fast_hasher(added);
  const int directs = 1 + tables.in_use - kFunctions;
  for (uint8_t start : starts) {
    SCOPED_TRACE(int{start});
    ASSERT_NO_FATAL_FAILURE(fresh_tables(true));
    for (int f = 0; f < tables.in_use; ++f) std::memset(low_part(tables[f]), start, kSlots);
    room_set set;
    ASSERT_TRUE(set.make(directs, 96, 3));
    int applied = 0;
    auto apply = [&] {
      for (int c = 0; c < kBuckets; ++c) {
        const int b = (c * 389) % kBuckets;  // 389 is prime: every bucket once
        for (int d = 0; d < directs; ++d)
          set.apply_direct(d, tables[d == 0 ? 0 : kFunctions + d - 1], b);
        for (int f = 0; f < 4; ++f) set.apply_keys(f, tables[f + 1], b, h.offsets[f]);
      }
      set.direct_applied();
      set.clear_keys();
      ++applied;
    };
    for (int t = 0; t < kTours; ++t) {
      if (set.direct_full() || set.keys_full()) apply();
      uint32_t slots[kMaxFunctions][64], keys[4];
      h.keys(h, &all[size_t{64} * t], slots[0], keys, slots + 1);
      set.sort(slots, keys);
    }
    apply();
    EXPECT_GT(applied, 10) << "the rooms should have filled many times";
    for (int f = 0; f < tables.in_use; ++f) {
      EXPECT_EQ(first_difference(tables[f], ref.t[f], start), -1) << f;
    }
    release_tables();
  }
  release(ref);
}

}  // namespace
}  // namespace hoppath
