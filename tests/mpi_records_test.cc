// The records hoppath-mpi's ranks send one another: each kind read back as it was put, and a
// message cut anywhere, or with a length or count that does not fit, refused without a read
// past its end (the words are copied into a buffer of exactly their size, so that the
// AddressSanitizer build sees any such read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collisions/slot_table.h"
#include "mpi/coded.h"
#include "mpi/records.h"
#include "tests/mpi_rooms.h"

namespace hoppath {
namespace {

// Reads every record of w, copied into a buffer of its exact size, which `out`'s records point
// into: it is kept until the next call.
bool read_all(const std::vector<uint32_t>& w, std::vector<record>* out, std::string* why) {
  static std::unique_ptr<uint32_t[]> exact;
  exact.reset(new uint32_t[w.size()]);
  std::copy(w.begin(), w.end(), exact.get());
  size_t at = 0;
  while (at < w.size()) {
    record r;
    const char* reason = "";
    if (!read(exact.get(), w.size(), &at, &r, &reason)) {
      *why = reason;
      return false;
    }
    if (out != nullptr) out->push_back(r);
  }
  return true;
}

// One message of every kind, with values chosen to use every bit of their fields.
std::vector<uint32_t> every_kind() {
  std::vector<uint32_t> w;
  put_rooms(w, kDirect, 0x123456789, 3, {{kBuckets - 1, {0xffff, 1, 0x8000}}});
  put_rooms(w, kKeys, 5, 3, {{17, {7, 0xfffe}}});
  const uint64_t named[2] = {uint64_t{4} << 32 | 0x3ffffff, 0};
  put_named(w, kNamed, 6, named, 2);
  put_shipped(w, 9);
  put_ask(w, 64);
  put_walked(w, uint64_t{1} << 40, 123456);
  int32_t tour[64];
  for (int i = 0; i < 64; ++i) tour[i] = 64 - i;
  put_first_tour(w, tour);
  const int32_t path[3] = {1, 11, 64};
  put_unit(w, 77, 256, path, 3);
  put_place(w, 77, 1000, 1300);
  put_frontier(w, 1300, true);
  put_named(w, kOpening, 10, named, 1);
  return w;
}

// The rooms of a record of rooms, decoded: bucket to values, in the order decoded.
std::map<int, std::vector<uint16_t>> rooms_of(const record& r, std::string* why) {
  std::map<int, std::vector<uint16_t>> rooms;
  const char* reason = "";
  if (!read_rooms(
          r, [&](int b, const char**) { return &rooms[b]; }, &reason)) {
    *why = reason;
    rooms.clear();
  }
  return rooms;
}

TEST(MpiRecords, EachKindReadsBackAsPut) {
  std::vector<record> r;
  std::string why;
  ASSERT_TRUE(read_all(every_kind(), &r, &why)) << why;
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0].kind, kDirect);
  EXPECT_EQ(r[0].interval, 0x123456789u);
  EXPECT_EQ(r[0].table, 3u);
  EXPECT_EQ(r[0].rooms, 1u);
  EXPECT_EQ(r[0].count, 3u);
  using rooms = std::map<int, std::vector<uint16_t>>;
  EXPECT_EQ(rooms_of(r[0], &why), (rooms{{kBuckets - 1, {1, 0x8000, 0xffff}}})) << why;
  EXPECT_EQ(r[1].kind, kKeys);
  EXPECT_EQ(r[1].interval, 5u);
  EXPECT_EQ(r[1].table, 3u);
  EXPECT_EQ(r[1].rooms, 1u);
  EXPECT_EQ(r[1].count, 2u);
  EXPECT_EQ(rooms_of(r[1], &why), (rooms{{17, {7, 0xfffe}}})) << why;
  EXPECT_EQ(r[2].kind, kNamed);
  ASSERT_EQ(r[2].count, 2u);
  EXPECT_EQ(r[2].data[0], 0x3ffffffu);  // the slot, then the table
  EXPECT_EQ(r[2].data[1], 4u);
  EXPECT_EQ(r[3].kind, kShipped);
  EXPECT_EQ(r[3].interval, 9u);
  EXPECT_EQ(r[4].kind, kAsk);
  EXPECT_EQ(r[4].count, 64u);
  EXPECT_EQ(r[5].kind, kWalked);
  EXPECT_EQ(r[5].unit, uint64_t{1} << 40);
  EXPECT_EQ(r[5].tours, 123456u);
  EXPECT_EQ(r[6].kind, kFirstTour);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(r[6].byte(i), 64 - i);
  EXPECT_EQ(r[7].kind, kUnit);
  EXPECT_EQ(r[7].unit, 77u);
  EXPECT_EQ(r[7].expected, 256u);
  ASSERT_EQ(r[7].count, 3u);
  EXPECT_EQ(r[7].byte(0), 1);
  EXPECT_EQ(r[7].byte(1), 11);
  EXPECT_EQ(r[7].byte(2), 64);
  EXPECT_FALSE(r[7].resumed);
  EXPECT_EQ(r[8].kind, kPlace);
  EXPECT_EQ(r[8].unit, 77u);
  EXPECT_EQ(r[8].first, 1000u);
  EXPECT_EQ(r[8].frontier, 1300u);
  EXPECT_EQ(r[9].kind, kFrontier);
  EXPECT_EQ(r[9].frontier, 1300u);
  EXPECT_TRUE(r[9].final);
  EXPECT_EQ(r[10].kind, kOpening);
  EXPECT_EQ(r[10].interval, 10u);
  ASSERT_EQ(r[10].count, 1u);
  EXPECT_EQ(r[10].data[0], 0x3ffffffu);
  EXPECT_EQ(r[10].data[1], 4u);
}

// Every prefix of the message that ends inside a record is refused at that record.
TEST(MpiRecords, MessageCutAnywhereIsRefused) {
  const std::vector<uint32_t> w = every_kind();
  std::vector<size_t> ends;  // where each record ends
  for (size_t at = 0; at < w.size(); at += w[at] >> 8) ends.push_back(at + (w[at] >> 8));
  ASSERT_EQ(ends.back(), w.size());
  for (size_t n = 1; n < w.size(); ++n) {
    const std::vector<uint32_t> cut(w.begin(), w.begin() + n);
    std::string why;
    const bool whole = std::find(ends.begin(), ends.end(), n) != ends.end();
    EXPECT_EQ(read_all(cut, nullptr, &why), whole) << n << " words: " << why;
  }
}

// The unit a resumed run walks only past the tour its checkpoint ended at says so, whatever
// its path.
TEST(MpiRecords, AResumedUnitReadsBackResumed) {
  for (int32_t n : {1, 64}) {
    std::vector<uint32_t> w;
    int32_t path[64];
    for (int k = 0; k < 64; ++k) path[k] = 64 - k;
    put_unit(w, 5, 6, path, n, true);
    std::vector<record> r;
    std::string why;
    ASSERT_TRUE(read_all(w, &r, &why)) << why;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].resumed) << n;
    ASSERT_EQ(r[0].count, uint32_t(n));
    EXPECT_EQ(r[0].byte(uint32_t(n - 1)), 65 - n);
  }
}

// Fields that no record of its kind can hold.
TEST(MpiRecords, LengthsCountsAndRangesThatDoNotFitAreRefused) {
  auto with = [](std::vector<uint32_t> w, size_t word, uint32_t value) {
    w[word] = value;
    return w;
  };
  std::vector<uint32_t> direct;
  put_rooms(direct, kDirect, 0, 0, {{0, {1, 2, 3, 4}}, {5, {6}}});  // 6 words, then the code
  std::vector<uint32_t> unit;
  const int32_t path[2] = {1, 11};
  put_unit(unit, 0, 1, path, 2);  // 6 words and 1 of squares
  std::vector<uint32_t> frontier;
  put_frontier(frontier, 0, false);
  const struct {
    const char* what;
    std::vector<uint32_t> w;
    const char* why;
  } cases[] = {
      {"kind 0", with(direct, 0, direct[0] & ~0xffu), "an unknown kind"},
      {"kind past the last", with(direct, 0, (direct[0] & ~0xffu) | kKinds), "an unknown kind"},
      {"length 0", with(direct, 0, kDirect), "a length past the message or short of its kind"},
      {"length short of the fixed fields", with(direct, 0, 3 << 8 | kDirect),
       "a length past the message or short of its kind"},
      {"more offsets than bits", with(direct, 5, 1000),
       "counts of rooms and values no coding of its length holds"},
      {"no rooms", with(direct, 4, 0), "counts of rooms and values no coding of its length holds"},
      {"more rooms than buckets", with(direct, 4, kBuckets + 1),
       "counts of rooms and values no coding of its length holds"},
      {"more rooms than offsets", with(direct, 4, 6),
       "counts of rooms and values no coding of its length holds"},
      {"a direct table past the last", with(direct, 3, 17), "a table out of range"},
      {"a CRC past the last", with(with(direct, 0, (direct[0] & ~0xffu) | kKeys), 3, 4),
       "a table out of range"},
      {"a path of 0 squares", with(unit, 5, 0), "a path of no squares or more than 64"},
      {"a path of 65 squares", with(unit, 5, 65), "a path of no squares or more than 64"},
      {"square 0 in a path", with(unit, 6, 0x0b00), "a square off the board"},
      {"square 65 in a path", with(unit, 6, 0x0b41), "a square off the board"},
      {"a frontier neither", with(frontier, 3, 2), "a frontier neither final nor not"},
      {"a unit neither resumed nor not", with(unit, 5, 2 << 16 | 2),
       "a unit neither resumed nor not"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(read_all(c.w, nullptr, &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

// Coded rooms against the rooms put: a room reads back as its values sorted (std::sort's
// order), whatever its size and density, one room or every bucket's.
TEST(MpiRooms, RoomsReadBackAsTheirValuesSorted) {
  std::mt19937 random(34);
  auto spread = [&](size_t n, uint32_t top) {
    std::vector<uint16_t> v(n);
    for (uint16_t& x : v) x = static_cast<uint16_t>(random() % (top + 1));
    return v;
  };
  std::vector<uint16_t> every(65536);
  for (uint32_t x = 0; x < 65536; ++x) every[x] = static_cast<uint16_t>(x);
  std::shuffle(every.begin(), every.end(), random);
  std::vector<test_room> each_bucket;
  for (int b = 0; b < kBuckets; ++b) each_bucket.push_back({b, {uint16_t(b * 7)}});
  const struct {
    const char* what;
    std::vector<test_room> rooms;
  } cases[] = {
      {"one value, the least", {{0, {0}}}},
      {"one value, the largest, in the last bucket", {{kBuckets - 1, {65535}}}},
      {"both ends", {{3, {65535, 0}}}},
      {"sparse: 50 values", {{100, spread(50, 65535)}}},
      {"as shipped: 512 values", {{7, spread(512, 65535)}, {9, spread(300, 65535)}}},
      {"every value once", {{kBuckets / 2, every}}},
      {"dense: 200,000 values", {{1, spread(200000, 65535)}}},
      {"dense and narrow: 70,000 of 16 values", {{2, spread(70000, 15)}}},
      // A room larger than a thread's (at most 49,152), as many threads' rooms shipped as one.
      {"3,000,000 values, every one 65535", {{5, std::vector<uint16_t>(3000000, 65535)}}},
      {"a value in every bucket", each_bucket},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> w;
    put_rooms(w, kKeys, 2, 1, c.rooms);
    std::vector<record> r;
    std::string why;
    ASSERT_TRUE(read_all(w, &r, &why)) << c.what << ": " << why;
    ASSERT_EQ(r.size(), 1u) << c.what;
    std::map<int, std::vector<uint16_t>> want;
    for (const test_room& room : c.rooms) {
      want[room.first] = room.second;
      std::sort(want[room.first].begin(), want[room.first].end());
    }
    EXPECT_EQ(rooms_of(r[0], &why), want) << c.what << ": " << why;
  }
}

// A room of n uniform values has gaps near a geometric spread of mean u = 65536 / n, whose
// entropy is (1 + u) log2(1 + u) - u log2 u bits a value (11.8 for 50, 8.4 for 512, 2 for
// 65536): the code spends at most a quarter bit more on each, and 64 bits on the room's
// header and padding.
TEST(MpiRooms, ARoomTakesNearItsEntropy) {
  std::mt19937 random(35);
  for (uint32_t n : {50u, 512u, 5000u, 65536u}) {
    std::vector<uint16_t> v(n);
    for (uint16_t& x : v) x = static_cast<uint16_t>(random());
    std::vector<uint32_t> w;
    put_rooms(w, kDirect, 0, 0, {{0, v}});
    const double bits = 32.0 * double(w.size() - 6) / n;
    const double u = 65536.0 / n;
    const double entropy = (1 + u) * std::log2(1 + u) - u * std::log2(u);
    EXPECT_LT(bits, entropy + 0.25 + 64.0 / n) << n;
  }
}

TEST(MpiRooms, SortsAsStdSort) {
  std::mt19937 random(36);
  for (uint32_t n : {0u, 1u, 2u, 47u, 48u, 49u, 1000u, 100000u}) {
    std::vector<uint16_t> v(n), got(n);
    for (uint16_t& x : v) x = static_cast<uint16_t>(random());
    sort_room(v.data(), n, got.data());
    std::vector<uint16_t> want = v;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << n;
    sort_room(v.data(), n, v.data());  // in place
    EXPECT_EQ(v, want) << n;
  }
}

// Each way a coding can be malformed, refused with its reason, reading nothing past the words.
TEST(MpiRooms, MalformedCodingsAreRefused) {
  auto put = [](std::vector<test_room> rooms) {
    std::vector<uint32_t> w;
    put_rooms(w, kDirect, 0, 0, rooms);
    return w;
  };
  auto with = [](std::vector<uint32_t> w, size_t word, uint32_t value) {
    w[word] = value;
    return w;
  };
  auto longer = [](std::vector<uint32_t> w, uint32_t word) {
    w.push_back(word);
    w[0] += 1 << 8;
    return w;
  };
  auto shorter = [](std::vector<uint32_t> w) {
    w.pop_back();
    w[0] -= 1 << 8;
    return w;
  };
  std::vector<uint16_t> many(400);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i * 150);
  // Bucket 0, one value 0: gamma 1 ("1"), gamma 1 ("1"), k 15: "1" and 15 zeros; 18 bits.
  const std::vector<uint32_t> one = put({{0, {0}}});
  // Bucket 0, two values 65535, k 14: 1 + 3 bits of gammas, then "0001" and 14 ones, then "1"
  // and 14 zeros; bit 23 is the low bit of the second gap, 0 (a gap of 1 passes 65535).
  const std::vector<uint32_t> top = put({{0, {65535, 65535}}});
  ASSERT_EQ(top.size(), 8u);
  const struct {
    const char* what;
    std::vector<uint32_t> w;
    const char* why;
  } cases[] = {
      {"a word the rooms do not use", longer(one, 0), "a coded record with bits over"},
      {"padding bits not zero", with(one, 6, one[6] | 1u << 31), "a coded record with bits over"},
      {"the code cut short", shorter(put({{0, many}})), "a room coded past its record"},
      {"a room past the last bucket", put({{kBuckets - 1, {1}}, {kBuckets, {1}}}),
       "a room past the last bucket"},
      {"a room of more values than counted", with(put({{0, {1, 2, 3}}}), 5, 2),
       "a room of more values than its record"},
      {"fewer values than counted", with(put({{0, {1, 2, 3}}}), 5, 4),
       "fewer values in its rooms than its record counts"},
      {"more rooms than coded", with(with(put({{0, {1, 2, 3}}}), 4, 2), 5, 4),
       "a room's bucket or count coded past its record"},
      {"a value past 65535", with(top, 6, top[6] | 1u << 23), "a value past 65535"},
  };
  for (const auto& c : cases) {
    std::vector<record> r;
    std::string why;
    ASSERT_TRUE(read_all(c.w, &r, &why)) << c.what << ": " << why;
    ASSERT_EQ(r.size(), 1u) << c.what;
    rooms_of(r[0], &why);
    EXPECT_EQ(why, c.why) << c.what;
  }
  std::string why;
  std::vector<record> r;
  ASSERT_TRUE(read_all(top, &r, &why));
  EXPECT_EQ(rooms_of(r[0], &why), (std::map<int, std::vector<uint16_t>>{{0, {65535, 65535}}}));
}

}  // namespace
}  // namespace hoppath
