#include "checkpoint/recount.h"

#include <cstddef>

#include "collisions/packed.h"

namespace hoppath {
namespace {

constexpr size_t kBucketSlots = size_t{1} << kBucketBits;

// A bucket is read in two passes that both vectorize, as a report's scan reads it: the sum,
// the zeros, the maximum and the pairs first, then the counters at the maximum where the bucket
// reaches the table's largest so far. value(i) is counter i of the bucket.
template <bool kPairs, class Value>
void take_bucket(Value value, table_count& c) {
  uint64_t sum = 0;
  uint32_t zeros = 0, max = 0;
  pair_count pairs = 0;
  for (size_t i = 0; i < kBucketSlots; ++i) {
    const uint32_t v = value(i);
    sum += v;
    zeros += v == 0;
    max = v > max ? v : max;
    if (kPairs) pairs += pairs_in(v);
  }
  c.sum += sum;
  c.free_slots += zeros;
  c.pairs += pairs;
  if (max < c.max) return;
  if (max > c.max) {
    c.max = max;
    c.at_max = 0;
  }
  uint32_t at = 0;
  for (size_t i = 0; i < kBucketSlots; ++i) at += value(i) == max;
  c.at_max += at;
}

template <bool kPairs>
table_count count_buckets(const slot_table& t, int lo, int hi) {
  table_count c;
  for (int b = lo; b < hi; ++b) {
    const size_t first = static_cast<size_t>(b) * kBucketSlots;
    if (!t.packed) {
      const uint32_t* v = t.slots + first;
      take_bucket<kPairs>([v](size_t i) { return v[i]; }, c);
      continue;
    }
    const uint8_t* low = low_part(t) + first;
    const uint16_t* mid = mid_part(t) + first;
    const uint8_t* top = top_part(t) + first;
    switch (t.carried[b]) {
      case kNoCarry:
        take_bucket<kPairs>([low](size_t i) { return uint32_t{low[i]}; }, c);
        break;
      case kCarriedToMid:
        take_bucket<kPairs>([low, mid](size_t i) { return low[i] | uint32_t{mid[i]} << 8; }, c);
        break;
      default:
        take_bucket<kPairs>(
            [low, mid, top](size_t i) {
              return low[i] | uint32_t{mid[i]} << 8 | uint32_t{top[i]} << 24;
            },
            c);
        break;
    }
  }
  return c;
}

}  // namespace

table_count recount(const slot_table& t, int lo, int hi, bool pairs) {
  return pairs ? count_buckets<true>(t, lo, hi) : count_buckets<false>(t, lo, hi);
}

table_count merged(const table_count& a, const table_count& b) {
  table_count c;
  c.sum = a.sum + b.sum;
  c.free_slots = a.free_slots + b.free_slots;
  c.pairs = a.pairs + b.pairs;
  c.max = a.max > b.max ? a.max : b.max;
  c.at_max = (a.max == c.max ? a.at_max : 0) + (b.max == c.max ? b.at_max : 0);
  return c;
}

}  // namespace hoppath
