#include "base/pool.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/thread.h"

namespace hoppath {
namespace {

constexpr int kMaxWorkers = 64;

pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t posted = PTHREAD_COND_INITIALIZER;
pthread_cond_t finished = PTHREAD_COND_INITIALIZER;
job current = nullptr;
const void* current_arg = nullptr;
uint64_t generation = 0;  // jobs posted so far
int busy = 0;             // workers still on the current job
int workers = 0;

void* worker_main(void* arg) {
  const int w = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  uint64_t seen = 0;
  pthread_mutex_lock(&mu);
  while (true) {
    while (generation == seen) pthread_cond_wait(&posted, &mu);
    seen = generation;
    const job j = current;
    const void* a = current_arg;
    const int n = workers;
    pthread_mutex_unlock(&mu);
    j(w, n, a);
    pthread_mutex_lock(&mu);
    if (--busy == 0) pthread_cond_signal(&finished);
  }
  return nullptr;
}

}  // namespace

int pool_start(int threads) {
  threads = std::min(threads, kMaxWorkers);
  pthread_mutex_lock(&mu);
  // The jobs need almost no stack; a small one leaves the address space to the tables.
  const int started = start_threads(threads, size_t{64} << 10, worker_main);
  workers = started;
  pthread_mutex_unlock(&mu);
  return started;
}

int pool_size() {
  return workers;
}

void pool_wait() {
  pthread_mutex_lock(&mu);
  while (busy != 0) pthread_cond_wait(&finished, &mu);
  pthread_mutex_unlock(&mu);
}

void pool_post(job j, const void* arg) {
  pthread_mutex_lock(&mu);
  while (busy != 0) pthread_cond_wait(&finished, &mu);
  current = j;
  current_arg = arg;
  busy = workers;
  ++generation;
  pthread_cond_broadcast(&posted);
  pthread_mutex_unlock(&mu);
}

}  // namespace hoppath
