#include "collisions/scan.h"

#include <memory>

#include "base/pool.h"
#include "collisions/packed.h"

// The pairs' passes in AVX2 where the processor has it, chosen when the program is loaded.
// Under ThreadSanitizer that choice would run before the sanitizer is ready, so it is left out.
#if defined(__SANITIZE_THREAD__) || defined(HOPPATH_TSAN)
#define HOPPATH_CLONES
#else
#define HOPPATH_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace hoppath {

namespace {

template <bool kPairs>
void first_pass(slot_table* t, int n, size_t slots) {
  for (size_t i = 0; i < slots; i += 4) {
    for (int f = 0; f < n; ++f) {
      for (size_t j = i; j < i + 4; ++j) {
        const uint32_t v = t[f].slots[j];
        if (kPairs) t[f].pairs += pairs_in(v);
        if (v == 0) {
          ++t[f].free_slots;
        } else if (v > t[f].max_collisions) {
          t[f].max_collisions = v;
        }
      }
    }
  }
}

}  // namespace

void scan_slot_tables(slot_table* t, int n, size_t slots, bool pairs) {
  for (int f = 0; f < n; ++f) {
    t[f].free_slots = 0;
    t[f].slots_at_max = 0;
    t[f].pairs = 0;
  }
  if (pairs) {
    first_pass<true>(t, n, slots);
  } else {
    first_pass<false>(t, n, slots);
  }
  for (size_t i = 0; i < slots; i += 4) {
    for (int f = 0; f < n; ++f) {
      for (size_t j = i; j < i + 4; ++j) t[f].slots_at_max += t[f].slots[j] == t[f].max_collisions;
    }
  }
}

// The two passes fold into one because the running maximum only grows: when it rises to v,
// no counter before had v (they were all at most the old maximum), so the count of counters
// at the maximum restarts at 1; a counter equal to the running maximum adds 1. At the end the
// count is exactly the second pass's. Stretches fold the same way: the final maximum is the
// largest part maximum, and only parts that reached it hold counters equal to it. Pairs and
// free slots are plain sums.
namespace {

struct tally {
  uint32_t free_slots = 0, max, at_max = 0;
  pair_count pairs = 0;
  scan_part part() const { return {free_slots, max, at_max, pairs}; }
};

template <bool kPairs>
inline void take(uint32_t v, tally& s) {
  s.free_slots += v == 0;
  if (v > s.max) {
    s.max = v;
    s.at_max = 0;
  }
  s.at_max += v == s.max;
  if (kPairs) s.pairs += pairs_in(v);
}

template <bool kPairs>
scan_part stretch(const uint32_t* slots, size_t lo, size_t hi, uint32_t max) {
  tally s;
  s.max = max;
  for (size_t i = lo; i < hi; ++i) take<kPairs>(slots[i], s);
  return s.part();
}

}  // namespace

scan_part scan_stretch(const uint32_t* slots, size_t lo, size_t hi, uint32_t max, bool pairs) {
  return pairs ? stretch<true>(slots, lo, hi, max) : stretch<false>(slots, lo, hi, max);
}

void fold_parts(slot_table& t, const scan_part* parts, int n) {
  const scan_part m = merge_parts(parts, n);
  if (m.max > t.max_collisions) t.max_collisions = m.max;
  t.free_slots = m.free_slots;
  t.pairs = m.pairs;
  t.slots_at_max = m.max == t.max_collisions ? m.at_max : 0;
}

scan_part merge_parts(const scan_part* parts, int n) {
  scan_part m = {0, 0, 0, 0};
  for (int p = 0; p < n; ++p) {
    if (parts[p].max > m.max) m.max = parts[p].max;
  }
  for (int p = 0; p < n; ++p) {
    m.free_slots += parts[p].free_slots;
    m.pairs += parts[p].pairs;
    if (parts[p].max == m.max) m.at_max += parts[p].at_max;
  }
  return m;
}

namespace {

constexpr size_t kBucketSlots = size_t{1} << kBucketBits;

// A bucket is read in two passes that both vectorize: the maximum, the zeros and the pairs in
// the first, then, if the bucket reaches the running maximum, the counters at it.
struct bucket_pass {
  uint32_t max, zeros;
  uint64_t pairs;
};

// Folds a bucket's first pass into the tally; counts the counters equal to the maximum with
// `at(m)` where the bucket reaches it.
template <bool kPairs, class At>
void take_bucket(const bucket_pass& p, tally& s, At at) {
  s.free_slots += p.zeros;
  if (kPairs) s.pairs += p.pairs;
  if (p.max > s.max) {
    s.max = p.max;
    s.at_max = 0;
  }
  if (p.max == s.max) s.at_max += at(p.max);
}

// The byte counters of a bucket that never carried. Their pairs are summed as c(c - 1) in 32
// bits: at most 255 * 254 for each of 2^16 counters, just below 2^32, and every term is even.
template <bool kPairs>
inline bucket_pass bytes_pass(const uint8_t* v) {
  uint8_t m = 0;
  uint32_t zeros = 0, twice_pairs = 0;
  for (size_t i = 0; i < kBucketSlots; ++i) {
    m = v[i] > m ? v[i] : m;
    zeros += v[i] == 0;
    if (kPairs) twice_pairs += static_cast<uint16_t>(v[i] * (v[i] - 1));
  }
  return {m, zeros, twice_pairs / 2};
}

// A bucket whose carries reached the middle part but not the top byte, the common case late in
// a long run: counters below 2^24. Each counter's pairs are below 2^47, so the bucket's sum
// fits in 64 bits.
template <bool kPairs>
inline bucket_pass mid_pass(const uint8_t* low, const uint16_t* mid) {
  uint32_t m = 0, zeros = 0;
  uint64_t pairs = 0;
  for (size_t i = 0; i < kBucketSlots; ++i) {
    const uint32_t v = low[i] | uint32_t{mid[i]} << 8;
    m = v > m ? v : m;
    zeros += v == 0;
    if (kPairs) pairs += uint64_t{v} * uint32_t(v - 1) / 2;  // v = 0 gives 0 * (2^32 - 1)
  }
  return {m, zeros, pairs};
}

// With the pairs the passes wait on the products, which AVX2 takes four or more at a time:
// where the processor has it, these forms are the ones called.
HOPPATH_CLONES bucket_pass bytes_pass_pairs(const uint8_t* v) {
  return bytes_pass<true>(v);
}
HOPPATH_CLONES bucket_pass mid_pass_pairs(const uint8_t* low, const uint16_t* mid) {
  return mid_pass<true>(low, mid);
}

template <bool kPairs>
void scan_bytes(const uint8_t* v, tally& s) {
  take_bucket<kPairs>(kPairs ? bytes_pass_pairs(v) : bytes_pass<false>(v), s, [v](uint32_t m) {
    uint32_t at = 0;
    for (size_t i = 0; i < kBucketSlots; ++i) at += v[i] == m;
    return at;
  });
}

template <bool kPairs>
void scan_mid(const uint8_t* low, const uint16_t* mid, tally& s) {
  take_bucket<kPairs>(kPairs ? mid_pass_pairs(low, mid) : mid_pass<false>(low, mid), s,
                      [low, mid](uint32_t m) {
                        uint32_t at = 0;
                        for (size_t i = 0; i < kBucketSlots; ++i)
                          at += (low[i] | uint32_t{mid[i]} << 8) == m;
                        return at;
                      });
}

template <bool kPairs>
scan_part packed_buckets(const slot_table& t, int lo, int hi, uint32_t max) {
  tally s;
  s.max = max;
  for (int b = lo; b < hi; ++b) {
    const size_t first = size_t(b) << kBucketBits;
    if (t.carried[b] == kNoCarry) {
      scan_bytes<kPairs>(low_part(t) + first, s);
    } else if (t.carried[b] == kCarriedToMid) {
      scan_mid<kPairs>(low_part(t) + first, mid_part(t) + first, s);
    } else {
      for (size_t i = first; i < first + kBucketSlots; ++i) take<kPairs>(counter(t, i), s);
    }
  }
  return s.part();
}

}  // namespace

scan_part scan_packed(const slot_table& t, int lo, int hi, uint32_t max, bool pairs) {
  return pairs ? packed_buckets<true>(t, lo, hi, max) : packed_buckets<false>(t, lo, hi, max);
}

namespace {

constexpr int kMaxParts = 64;

struct scan_job {
  const slot_table* t;
  int n;
  bool pairs;
  scan_part parts[kMaxFunctions][kMaxParts];
};

void scan_share(int w, int n, const void* arg) {
  auto& j = *static_cast<scan_job*>(const_cast<void*>(arg));
  const int lo = kBuckets * w / n, hi = kBuckets * (w + 1) / n;
  for (int f = 0; f < j.n; ++f) {
    j.parts[f][w] = scan_packed(j.t[f], lo, hi, j.t[f].max_collisions, j.pairs);
  }
}

}  // namespace

void scan_packed_tables(slot_table* t, int n, bool pairs, job_pool* workers) {
  // The parts of every table, 42 KiB, once a report: on the heap rather than the stack.
  const auto job = std::make_unique<scan_job>();
  job->t = t;
  job->n = n;
  job->pairs = pairs;
  int parts = workers != nullptr ? workers->size() : 0;
  if (parts == 0 || parts > kMaxParts) {
    parts = 1;
    scan_share(0, 1, job.get());
  } else {
    workers->post(scan_share, job.get());
    workers->wait();
  }
  for (int f = 0; f < n; ++f) fold_parts(t[f], job->parts[f], parts);
}

}  // namespace hoppath
