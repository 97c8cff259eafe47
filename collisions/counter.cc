#include "collisions/counter.h"

#include <algorithm>
#include <cstring>

#include "collisions/pool.h"

namespace hoppath {
namespace {

// 2,048 tours a batch (2.5 MiB, two of them): waking the workers costs tens of microseconds,
// which with 512 tours a batch (0.6 MiB) still took a third of their time here.
constexpr int kBatch = 2048 * 64;

struct batch {
  uint32_t slots[kFunctions][kBatch];
  int n;
  int claimed;  // stretches taken by workers so far
};

// Workers claim stretches of one table's indices as they go, so that one worker held up (by
// the search threads it shares the processors with) does not hold up the whole batch.
constexpr int kStretch = 1024;

batch batches[2];
batch* filling = &batches[0];

// Workers share the tables, so their increments are atomic; alone, a plain increment does.
void apply(int, int n, const void* arg) {
  batch& b = *static_cast<batch*>(const_cast<void*>(arg));
  const int per_table = (b.n + kStretch - 1) / kStretch;
  while (true) {
    const int c = __atomic_fetch_add(&b.claimed, 1, __ATOMIC_RELAXED);
    if (c >= per_table * kFunctions) return;
    const int f = c / per_table, start = c % per_table * kStretch;
    const int end = std::min(start + kStretch, b.n);
    uint32_t* slots = tables[f].slots;
    const uint32_t* idx = b.slots[f];
    if (n > 1) {
      for (int i = start; i < end; ++i) __atomic_fetch_add(&slots[idx[i]], 1, __ATOMIC_RELAXED);
    } else {
      for (int i = start; i < end; ++i) ++slots[idx[i]];
    }
  }
}

// Hands the filled batch over and starts filling the other one.
void submit() {
  if (filling->n == 0) return;
  filling->claimed = 0;
  if (pool_size() == 0) {
    apply(0, 1, filling);
  } else {
    pool_post(apply, filling);
    filling = filling == &batches[0] ? &batches[1] : &batches[0];
  }
  filling->n = 0;
}

}  // namespace

void count(const uint32_t (*slots)[64], int from, int to) {
  while (from < to) {
    const int take = std::min(to - from, kBatch - filling->n);
    for (int f = 0; f < kFunctions; ++f) {
      std::memcpy(&filling->slots[f][filling->n], &slots[f][from], take * sizeof(uint32_t));
    }
    filling->n += take;
    from += take;
    if (filling->n == kBatch) submit();
  }
}

void counter_flush() {
  submit();
  pool_wait();
}

}  // namespace hoppath
