// Packed counters against plain 32-bit ones: the same values after every increment, and the
// same report statistics from a scan.
#include "collisions/packed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "tests/packed_table.h"

namespace hoppath {
namespace {

TEST(Packed, IncrementCarriesLikeA32BitCounter) {
  Table p(true);
  const uint32_t values[] = {0,       1,        254,       255,        256,       0xFFFF,
                             0x10000, 0xFFFFFF, 0x1000000, 0x7FFFFFFF, 0xFFFFFFFF};
  size_t slot = 12345;
  for (uint32_t v : values) {
    SCOPED_TRACE(v);
    slot += size_t{3} << kBucketBits;  // a bucket of its own, with no carry mark yet
    put(p.t, slot, v);
    EXPECT_EQ(counter(p.t, slot), v);
    bump(p.t, static_cast<uint32_t>(slot));
    EXPECT_EQ(counter(p.t, slot), v + 1);
    EXPECT_EQ(counter(p.t, slot + 1), 0u) << "a neighbour changed";
  }
}

// A bucket's offsets added at once, their carries taken in batches, against one 32-bit
// increment at a time: the same slot many times in one call (carrying twice and more), a pair
// of one slot at the wrap, carries into the top byte, and more carries than a batch holds.
TEST(Packed, AddOffsetsLikeOneIncrementAtATime) {
  struct Case {
    const char* what;
    std::vector<uint16_t> off;
    uint16_t x;
    uint32_t start;  // every counter of the bucket before
  };
  std::vector<uint16_t> spread;
  for (uint32_t i = 0; i < 3000; ++i) spread.push_back(static_cast<uint16_t>(i * 40503u));
  const Case cases[] = {
      {"one slot 600 times from 200", std::vector<uint16_t>(600, 77), 0, 200},
      {"a pair of one slot at 254", {9, 9}, 0, 254},
      {"a pair of one slot at 255, then one more", {9, 9, 9}, 0, 255},
      {"into the top byte", std::vector<uint16_t>(7, 0x8001), 0x00FF, 0xFFFFFD},
      {"3,000 slots each about to wrap", spread, 0x5A5A, 255},
      {"none", {}, 0, 255},
  };
  const uint32_t first = 21u << kBucketBits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table packed(true);
    std::vector<uint32_t> plain(size_t{1} << kBucketBits, c.start);
    for (uint32_t s = 0; s < plain.size(); ++s) put(packed.t, first | s, c.start);
    for (uint16_t o : c.off) ++plain[o ^ c.x];
    add_offsets(packed.t, first, c.off.data(), uint32_t(c.off.size()), c.x);
    for (uint32_t s = 0; s < plain.size(); ++s) {
      ASSERT_EQ(counter(packed.t, first | s), plain[s]) << "slot " << s;
    }
  }
}

// The same counters in both layouts, scanned from the same earlier maximum.
TEST(Packed, ScanMatchesThePlainTwoPasses) {
  using Cells = std::vector<std::pair<size_t, uint32_t>>;
  const size_t b5 = size_t{5} << kBucketBits, last = kSlots - 1;
  struct Case {
    const char* what;
    Cells cells;
    uint32_t max_before;
  } cases[] = {
      {"bytes only", {{0, 7}, {9, 7}, {b5, 3}, {last, 1}}, 0},
      {"maximum in a carried bucket", {{3, 200}, {b5, 300}, {b5 + 1, 256}, {last, 300}}, 0},
      // As after 2^32 increments: 0 in every part, in a bucket marked as carried.
      {"carried counter back at 0 is free", {{b5, 0x100}, {b5 + 7, 2}, {b5, 0}}, 0},
      {"earlier maximum above every counter", {{1, 9}, {b5, 40}}, 1000},
      {"maximum in the top byte", {{b5, 0x01000003}, {last, 0x01000003}, {2, 255}}, 0},
      {"empty table", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table plain(false), packed(true);
    for (const auto& [i, v] : c.cells) {
      plain.t.slots[i] = v;
      put(packed.t, i, v);
    }
    plain.t.max_collisions = packed.t.max_collisions = c.max_before;
    scan_slot_tables(&plain.t, 1, kSlots, false);
    scan_packed_tables(&packed.t, 1, false);
    EXPECT_EQ(packed.t.free_slots, plain.t.free_slots);
    EXPECT_EQ(packed.t.max_collisions, plain.t.max_collisions);
    EXPECT_EQ(packed.t.slots_at_max, plain.t.slots_at_max);
    // Stretches of buckets fold to the same result.
    packed.t.max_collisions = c.max_before;
    const scan_part parts[] = {scan_packed(packed.t, 0, 5, c.max_before, false),
                               scan_packed(packed.t, 5, 6, c.max_before, false),
                               scan_packed(packed.t, 6, kBuckets, c.max_before, false)};
    fold_parts(packed.t, parts, 3);
    EXPECT_EQ(packed.t.free_slots, plain.t.free_slots);
    EXPECT_EQ(packed.t.max_collisions, plain.t.max_collisions);
    EXPECT_EQ(packed.t.slots_at_max, plain.t.slots_at_max);
  }
}

// The pairs of full counters, in both layouts and folded from stretches, against counts
// worked out by hand (c(c - 1)/2 each; Python's integers for the sums past 2^64).
TEST(Packed, PairsOfFullCounters) {
  struct Cell {
    size_t slot;
    uint32_t value;
  };
  const size_t b3 = size_t{3} << kBucketBits, b9 = size_t{9} << kBucketBits;
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    uint32_t fill;  // every counter of bucket 700 set to this first, as bytes alone
    const char* pairs;
  } cases[] = {
      {"bytes only", {{0, 2}, {1, 3}, {b3, 255}}, 0, "32,389"},        // 1 + 3 + 32,385
      {"past 255", {{b3, 256}, {b3 + 1, 1}, {b9, 300}}, 0, "77,490"},  // 32,640 + 44,850
      {"past 65,535", {{b3, 65536}, {b9, 65535}}, 0, "4,294,836,225"},
      {"one slot near 2^32", {{b9, 0xFFFFFFFF}}, 0, "9,223,372,030,412,324,865"},
      {"three such slots, past 2^64",
       {{b3, 0xFFFFFFFF}, {b9, 0xFFFFFFFF}, {kSlots - 1, 0xFFFFFFFF}},
       0,
       "27,670,116,091,236,974,595"},
      // 2^16 bytes at 255 sum c(c - 1) to just below 2^32 in a bucket's byte pass.
      {"a whole bucket at 255", {}, 255, "2,122,383,360"},
      {"empty table", {}, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table plain(false), packed(true);
    const size_t b700 = size_t{700} << kBucketBits;
    for (size_t i = b700; c.fill != 0 && i < b700 + (size_t{1} << kBucketBits); ++i) {
      plain.t.slots[i] = c.fill;
      put(packed.t, i, c.fill);
    }
    for (const Cell& cell : c.cells) {
      plain.t.slots[cell.slot] = cell.value;
      put(packed.t, cell.slot, cell.value);
    }
    char text[kPairTextSize];
    scan_slot_tables(&plain.t, 1, kSlots, true);
    EXPECT_STREQ(pair_text(plain.t.pairs, true, text), c.pairs) << "plain";
    scan_packed_tables(&packed.t, 1, true);
    EXPECT_STREQ(pair_text(packed.t.pairs, true, text), c.pairs) << "packed";
    const scan_part parts[] = {scan_packed(packed.t, 0, 4, 0, true),
                               scan_packed(packed.t, 4, 701, 0, true),
                               scan_packed(packed.t, 701, kBuckets, 0, true)};
    fold_parts(packed.t, parts, 3);
    EXPECT_STREQ(pair_text(packed.t.pairs, true, text), c.pairs) << "folded";
  }
  // Without --pairs the scans leave them uncounted.
  Table packed(true);
  put(packed.t, 5, 7);
  scan_packed_tables(&packed.t, 1, false);
  EXPECT_TRUE(packed.t.pairs == 0);
  EXPECT_EQ(packed.t.max_collisions, 7u);
}

}  // namespace
}  // namespace hoppath
