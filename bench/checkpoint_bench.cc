// What a checkpoint costs: its size, and the time to save and to load it, for five packed
// tables filled as a long run leaves them (16 derivatives a slot on average, about what
// `hoppath a8 262144` counts), on every processor the process may use.
//
//   checkpoint_bench [FOLDER] [SAVES]      default: the current folder, 5 saves
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "base/pool.h"
#include "base/thread.h"
#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/save.h"
#include "collisions/slot_table.h"

namespace hoppath {
namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

slot_table fresh_table() {
  slot_table t = {};
  t.slots = static_cast<uint32_t*>(
      mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (t.slots == MAP_FAILED) std::abort();
  t.packed = true;
  return t;
}

}  // namespace
}  // namespace hoppath

int main(int argc, char** argv) {
  using namespace hoppath;
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int saves = argc > 2 ? std::atoi(argv[2]) : 5;
  const int threads = available_cpus();
  pool_start(threads);
  slot_table t[kFunctions];
  std::mt19937_64 random(12345);
  std::poisson_distribution<int> counts(16.0);
  for (slot_table& table : t) {
    table = fresh_table();
    auto* low = reinterpret_cast<uint8_t*>(table.slots);
    for (size_t i = 0; i < kSlots; ++i) low[i] = static_cast<uint8_t>(counts(random));
  }
  checkpoint c;
  c.args = std::string(
      "a8\0"
      "262144\0",
      10);
  c.tours = 16 << 20;
  c.derivatives = c.tours * 64;
  for (int i = 0; i < 64; ++i) c.last_tour[i] = i + 1;
  c.output.assign(10084 + 16 * 5 * 141, 'x');
  const std::string path = folder + "/checkpoint_bench.ckpt";
  // A run waits for the writing; the flush to the disk and the rename happen beside it.
  double best = 1e9, total = 0, best_commit = 1e9, total_commit = 0;
  for (int s = 0; s < saves; ++s) {
    std::string error;
    written_checkpoint w;
    const double t0 = now();
    if (!write_checkpoint(path, c, t, kFunctions, &w, &error)) {
      std::fprintf(stderr, "checkpoint_bench: %s\n", error.c_str());
      return 1;
    }
    const double t1 = now();
    if (commit_checkpoint(w, &error) != commit_result::done) {
      std::fprintf(stderr, "checkpoint_bench: %s\n", error.c_str());
      return 1;
    }
    const double t2 = now();
    best = std::min(best, t1 - t0);
    total += t1 - t0;
    best_commit = std::min(best_commit, t2 - t1);
    total_commit += t2 - t1;
  }
  slot_table back[kFunctions];
  for (slot_table& table : back) table = fresh_table();
  checkpoint loaded;
  std::string reason;
  const double t0 = now();
  const load_result r = load_checkpoint(path, c, &loaded, back, kFunctions, &reason);
  const double load = now() - t0;
  unlink(path.c_str());
  if (r != load_result::loaded) {
    std::fprintf(stderr, "checkpoint_bench: %s\n", reason.c_str());
    return 1;
  }
  std::printf("threads %d, checkpoint %.1f MiB (%llu bytes)\n", threads,
              static_cast<double>(checkpoint_size(c, t, kFunctions)) / (1 << 20),
              static_cast<unsigned long long>(checkpoint_size(c, t, kFunctions)));
  std::printf("save, written (the run waits): best %.3f s, mean %.3f s over %d\n", best,
              total / saves, saves);
  std::printf("save, flushed and renamed (beside the run): best %.3f s, mean %.3f s\n", best_commit,
              total_commit / saves);
  std::printf("load: %.3f s\n", load);
  return 0;
}
