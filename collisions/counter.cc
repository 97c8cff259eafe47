#include "collisions/counter.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace hoppath {
namespace {

// 512 tours a batch: large enough that handing it over costs nothing measurable, small
// enough (640 KiB) to stay in cache between the search writing it and the workers reading.
constexpr int kBatch = 512 * 64;
constexpr int kMaxWorkers = 64;

struct batch {
  uint32_t slots[kFunctions][kBatch];
  int n;
};

batch batches[2];
batch* filling = &batches[0];

pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER;
pthread_cond_t work_done = PTHREAD_COND_INITIALIZER;
batch* applying = nullptr;  // the batch the workers are on, if any
uint64_t generation = 0;    // counts batches handed to the workers
int busy = 0;               // workers still on `applying`
int workers = 0;

// Worker w of n takes every n-th 64-derivative stretch of each table.
void apply_share(const batch& b, int w, int n, bool shared) {
  for (int f = 0; f < kFunctions; ++f) {
    uint32_t* slots = tables[f].slots;
    const uint32_t* idx = b.slots[f];
    for (int start = w * 64; start < b.n; start += n * 64) {
      const int end = std::min(start + 64, b.n);
      if (shared) {
        for (int i = start; i < end; ++i) __atomic_fetch_add(&slots[idx[i]], 1, __ATOMIC_RELAXED);
      } else {
        for (int i = start; i < end; ++i) ++slots[idx[i]];
      }
    }
  }
}

void* worker_main(void* arg) {
  const int w = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  uint64_t seen = 0;
  pthread_mutex_lock(&mu);
  while (true) {
    while (generation == seen) pthread_cond_wait(&work_ready, &mu);
    seen = generation;
    const batch* b = applying;
    const int n = workers;
    pthread_mutex_unlock(&mu);
    apply_share(*b, w, n, true);
    pthread_mutex_lock(&mu);
    if (--busy == 0) pthread_cond_signal(&work_done);
  }
  return nullptr;
}

// Waits until the workers have finished the batch they are on.
void wait_applied() {
  pthread_mutex_lock(&mu);
  while (busy != 0) pthread_cond_wait(&work_done, &mu);
  applying = nullptr;
  pthread_mutex_unlock(&mu);
}

// Hands the filled batch over and starts filling the other one.
void submit() {
  if (filling->n == 0) return;
  if (workers == 0) {
    apply_share(*filling, 0, 1, false);
    filling->n = 0;
    return;
  }
  wait_applied();
  pthread_mutex_lock(&mu);
  applying = filling;
  busy = workers;
  ++generation;
  pthread_cond_broadcast(&work_ready);
  pthread_mutex_unlock(&mu);
  filling = filling == &batches[0] ? &batches[1] : &batches[0];
  filling->n = 0;
}

}  // namespace

int available_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int counter_start(int threads) {
  threads = std::min(threads, kMaxWorkers);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The workers need almost no stack; a small one keeps the address space for the tables.
  pthread_attr_setstacksize(&attr, size_t{64} << 10);
  int started = 0;
  for (; started < threads; ++started) {
    pthread_t t;
    if (pthread_create(&t, &attr, worker_main, reinterpret_cast<void*>(intptr_t{started})) != 0) {
      break;
    }
    pthread_detach(t);
  }
  pthread_attr_destroy(&attr);
  pthread_mutex_lock(&mu);
  workers = started;
  pthread_mutex_unlock(&mu);
  return started;
}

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
  if (workers != 0) wait_applied();
}

}  // namespace hoppath
