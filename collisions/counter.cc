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
};

batch batches[2];
batch* filling = &batches[0];

// Worker w of n takes every n-th 64-derivative stretch of each table. Workers share the
// tables, so their increments are atomic; alone, a plain increment does.
void apply(int w, int n, const void* arg) {
  const batch& b = *static_cast<const batch*>(arg);
  for (int f = 0; f < kFunctions; ++f) {
    uint32_t* slots = tables[f].slots;
    const uint32_t* idx = b.slots[f];
    for (int start = w * 64; start < b.n; start += n * 64) {
      const int end = std::min(start + 64, b.n);
      if (n > 1) {
        for (int i = start; i < end; ++i) __atomic_fetch_add(&slots[idx[i]], 1, __ATOMIC_RELAXED);
      } else {
        for (int i = start; i < end; ++i) ++slots[idx[i]];
      }
    }
  }
}

// Hands the filled batch over and starts filling the other one.
void submit() {
  if (filling->n == 0) return;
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
