// The CRC keys' apply, every form: the bit-sliced kernels of collisions/dispatch.h and the 64
// passes over the key lists, each held to counters incremented one derivative at a time
// (ref[k ^ d_i] += 1 for every key met), on random and adversarial keys, offsets and counters.
#include "collisions/key_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "collisions/dispatch.h"
#include "collisions/packed.h"
#include "collisions/slot_table.h"
#include "engine/fast.h"
#include "tests/packed_table.h"

namespace hoppath {
namespace {

constexpr uint32_t kBucketSlots = uint32_t{1} << kBucketBits;

struct Case {
  std::string what;
  std::vector<uint32_t> keys;  // 26-bit keys, repeats kept
  uint32_t offsets[64];
  std::vector<int> buckets;                           // the target buckets applied and compared
  uint32_t (*start)(uint32_t slot, std::mt19937& r);  // the counters before
};

uint32_t zero(uint32_t, std::mt19937&) {
  return 0;
}
// Low bytes a few increments below wrapping, and middle parts about to carry to the top.
uint32_t near_wraps(uint32_t slot, std::mt19937& r) {
  const uint32_t below = r() % 70;
  switch (slot % 3) {
    case 0:
      return 255 - below;
    case 1:
      return 0xFFFFFF - below;
    default:
      return (r() % 40 + 1) * 256 - below;
  }
}
uint32_t random_counts(uint32_t, std::mt19937& r) {
  return r() % 3000;
}

std::vector<Case> cases() {
  std::mt19937 r(35);
  std::vector<Case> all;
  auto random_offsets = [&](uint32_t* o) {
    for (int i = 0; i < 64; ++i) o[i] = r() & (kSlots - 1);
  };
  const tour_hasher& h = fast_hasher();
  {
    Case c{"no keys", {}, {}, {0, 700, 1023}, near_wraps};
    random_offsets(c.offsets);
    all.push_back(c);
  }
  {
    Case c{"one key", {0x2ABCDEF}, {}, {}, near_wraps};
    random_offsets(c.offsets);
    for (int i = 0; i < 64; ++i) c.buckets.push_back(int((c.keys[0] ^ c.offsets[i]) >> 16));
    all.push_back(c);
  }
  {
    // An interval's worth in every group, with the program's own CRC offsets.
    Case c{"random keys, the first CRC's offsets", {}, {}, {0, 1, 345, 1022, 1023}, random_counts};
    for (int j = 0; j < (1 << 20); ++j) c.keys.push_back(r() & (kSlots - 1));
    for (int i = 0; i < 64; ++i) c.offsets[i] = h.offsets[0][i];
    all.push_back(c);
  }
  {
    Case c{
        "random keys near wrapping counters, the fourth CRC's", {}, {}, {2, 511, 900}, near_wraps};
    for (int j = 0; j < (1 << 20); ++j) c.keys.push_back(r() & (kSlots - 1));
    for (int i = 0; i < 64; ++i) c.offsets[i] = h.offsets[3][i];
    all.push_back(c);
  }
  {
    // Every slot of two buckets a key, and all 64 offsets the same: each counter of the
    // target takes 64 at once.
    Case c{"full groups, one offset 64 times", {}, {}, {}, near_wraps};
    for (uint32_t s = 0; s < 2 * kBucketSlots; ++s) c.keys.push_back((5 << kBucketBits) + s);
    for (uint32_t& o : c.offsets) o = 0x1234567;
    c.buckets = {int(5 ^ (0x1234567 >> 16)), int(6 ^ (0x1234567 >> 16))};
    all.push_back(c);
  }
  {
    // Offsets that differ only in their lowest nine bits: every row from the same source
    // block, each permuted another way.
    Case c{"full group, offsets within a block", {}, {}, {}, zero};
    for (uint32_t s = 0; s < kBucketSlots; s += 3) c.keys.push_back((77 << kBucketBits) + s);
    for (int i = 0; i < 64; ++i) c.offsets[i] = (9 << kBucketBits) | uint32_t(i * 8 + i % 8);
    c.buckets = {77 ^ 9};
    all.push_back(c);
  }
  {
    Case c{"one slot met again and again", {}, {}, {}, near_wraps};
    for (uint32_t j = 0; j < key_bits::kRepeats; ++j) c.keys.push_back(0x155AA55);
    c.keys.push_back(0x155AA56);
    random_offsets(c.offsets);
    for (int i = 0; i < 64; ++i) c.buckets.push_back(int((0x155AA55 ^ c.offsets[i]) >> 16));
    all.push_back(c);
  }
  return all;
}

// Keys by bucket, as the key rooms hold them: offsets in their bucket.
std::vector<std::vector<uint16_t>> grouped(const std::vector<uint32_t>& keys) {
  std::vector<std::vector<uint16_t>> g(kBuckets);
  for (uint32_t k : keys) g[k >> kBucketBits].push_back(static_cast<uint16_t>(k));
  return g;
}

// The counters of `buckets` as one derivative at a time leaves them.
std::vector<uint32_t> reference(const Case& c) {
  std::vector<uint32_t> ref(c.buckets.size() * kBucketSlots);
  std::mt19937 r(7);
  for (size_t n = 0; n < c.buckets.size(); ++n) {
    for (uint32_t s = 0; s < kBucketSlots; ++s) {
      ref[n * kBucketSlots + s] = c.start((uint32_t(c.buckets[n]) << kBucketBits) | s, r);
    }
  }
  std::vector<int> place(kBuckets, -1);
  for (size_t n = 0; n < c.buckets.size(); ++n) place[c.buckets[n]] = int(n);
  for (uint32_t k : c.keys) {
    for (uint32_t d : c.offsets) {
      const uint32_t s = k ^ d;
      const int n = place[s >> kBucketBits];
      if (n >= 0) ++ref[size_t(n) * kBucketSlots + (s & 0xFFFF)];
    }
  }
  return ref;
}

void start(const Case& c, slot_table& t) {
  std::mt19937 r(7);
  for (int b : c.buckets) {
    for (uint32_t s = 0; s < kBucketSlots; ++s) {
      const uint32_t slot = (uint32_t(b) << kBucketBits) | s;
      put(t, slot, c.start(slot, r));
    }
  }
}

void expect_counters(const Case& c, const slot_table& t, const std::vector<uint32_t>& ref) {
  for (size_t n = 0; n < c.buckets.size(); ++n) {
    const uint32_t first = uint32_t(c.buckets[n]) << kBucketBits;
    int wrong = 0;
    for (uint32_t s = 0; s < kBucketSlots && wrong < 5; ++s) {
      const uint32_t want = ref[n * kBucketSlots + s];
      if (counter(t, first | s) != want) {
        ADD_FAILURE() << "slot " << (first | s) << ": " << counter(t, first | s) << ", not "
                      << want;
        ++wrong;
      }
    }
  }
}

// Each target bucket once, however often the case names it.
std::vector<int> targets(const Case& c) {
  std::vector<int> b;
  for (int x : c.buckets) {
    bool seen = false;
    for (int y : b) seen |= x == y;
    if (!seen) b.push_back(x);
  }
  return b;
}

// The forms of applying a case's keys to its target buckets.
struct Form {
  std::string name;
  bool supported;
  key_bits_fn fn;  // nullptr: from the key lists
};

std::vector<Form> forms() {
  std::vector<Form> all = {{"key lists", true, nullptr}};
  for (int f = 0; f < key_bits_form_count; ++f) {
    all.push_back({key_bits_forms[f].name, key_bits_forms[f].supported(), key_bits_forms[f].fn});
  }
  return all;
}

void apply(const Form& form, const Case& c, const std::vector<std::vector<uint16_t>>& g,
           key_bits& bits, slot_table& t) {
  if (form.fn == nullptr) {
    for (int b : c.buckets) {
      for (uint32_t d : c.offsets) {
        const auto& keys = g[b ^ int(d >> kBucketBits)];
        add_offsets(t, uint32_t(b) << kBucketBits, keys.data(), uint32_t(keys.size()),
                    static_cast<uint16_t>(d));
      }
    }
    return;
  }
  bit_offsets k;
  make_bit_offsets(c.offsets, k);
  const int table = 2;  // any of the four
  for (int q = 0; q < kBuckets; ++q) {
    bits.clear(table, q);
    // In two parts, as two threads' rooms give them.
    const uint32_t n = uint32_t(g[q].size()), half = n / 2;
    ASSERT_TRUE(bits.add(table, q, g[q].data(), half));
    ASSERT_TRUE(bits.add(table, q, g[q].data() + half, n - half));
  }
  for (int b : c.buckets) bits.apply(form.fn, table, k, t, b);
}

TEST(KeyBits, EveryFormGivesOneDerivativeAtATime) {
  key_bits bits;
  ASSERT_TRUE(bits.make());
  for (Case c : cases()) {
    SCOPED_TRACE(c.what);
    c.buckets = targets(c);
    const std::vector<uint32_t> ref = reference(c);
    const auto g = grouped(c.keys);
    for (const Form& form : forms()) {
      SCOPED_TRACE(form.name);
      if (!form.supported) {
        std::printf("%s: not on this processor, not tested\n", form.name.c_str());
        continue;
      }
      Table t(true);
      start(c, t.t);
      apply(form, c, g, bits, t.t);
      expect_counters(c, t.t, ref);
    }
  }
}

// A group whose repeated keys overflow their list says so and is left empty, for the caller
// to apply from the lists; its neighbours keep their keys.
TEST(KeyBits, OverflowingRepeatsEmptyTheGroup) {
  key_bits bits;
  ASSERT_TRUE(bits.make());
  std::vector<uint16_t> same(key_bits::kRepeats + 2, 0x4321);
  const uint16_t other = 0x1111;
  bits.clear(0, 8);
  bits.clear(0, 9);
  ASSERT_TRUE(bits.add(0, 9, &other, 1));
  EXPECT_TRUE(bits.add(0, 8, same.data(), key_bits::kRepeats + 1));  // one bit, the rest listed
  bits.clear(0, 8);
  EXPECT_FALSE(bits.add(0, 8, same.data(), key_bits::kRepeats + 2));
  const key_bits_fn fn = best_key_bits();
  if (fn == nullptr) GTEST_SKIP() << "no bit-sliced form runs on this processor";
  // Offsets 0 and 1 << 16 (32 times each) send bucket 8 and 9 to bucket 8: only 9's key lands.
  uint32_t offsets[64];
  for (int i = 0; i < 64; ++i) offsets[i] = i % 2 == 0 ? 0 : 1u << kBucketBits;
  bit_offsets k;
  make_bit_offsets(offsets, k);
  Table t(true);
  bits.apply(fn, 0, k, t.t, 8);
  for (uint32_t s = 0; s < kBucketSlots; ++s) {
    const uint32_t slot = (8u << kBucketBits) | s;
    ASSERT_EQ(counter(t.t, slot), s == other ? 32u : 0u) << slot;
  }
}

}  // namespace
}  // namespace hoppath
