// What a checkpoint costs: its size, and the time to save and to load it, for five packed
// tables filled as a long run leaves them, on every processor the process may use. The load is
// timed in its two steps: reading the file back whole (checksum included), and holding it to a
// run's state (checkpoint/check.h), whose cost grows with the tables' parts and the output.
//
//   checkpoint_bench [FOLDER] [SAVES] [KEYS]   default: the current folder, 5 saves, 16 keys a slot
//
// 16 keys a slot is about what `hoppath a8 262144` counts; 15000 is the banner's run (a
// trillion derivatives), whose counters all carry into their middle parts and whose output
// holds 14,901 report blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/clock.h"
#include "base/pool.h"
#include "base/thread.h"
#include "checkpoint/check.h"
#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/plan.h"
#include "checkpoint/recount.h"
#include "checkpoint/save.h"
#include "collisions/packed.h"
#include "collisions/slot_table.h"
#include "report/line.h"
#include "report/moment.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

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
  job_pool workers;
  workers.start(threads);
  const double keys = argc > 3 ? std::atof(argv[3]) : 16.0;
  // A run's state of that size, whole: counters that sum to the derivatives counted, a tour
  // the search finds, and the output such a run prints.
  checkpoint c;
  c.start = {1};
  c.program = "checkpoint_bench";
  c.tours = static_cast<uint64_t>(keys) * kToursPerReport;
  c.derivatives = c.tours * kTourDerivatives;
  c.settings_lines = "settings\nAllocating HASH memory 256MB ... OK\n";
  slot_table t[kFunctions];
  std::mt19937_64 random(12345);
  std::poisson_distribution<int> counts(keys);
  for (slot_table& table : t) {
    table = fresh_table();
    uint64_t sum = 0;
    for (size_t i = 0; i < kSlots; ++i) {
      const uint32_t v = static_cast<uint32_t>(counts(random));
      low_part(table)[i] = static_cast<uint8_t>(v);
      if (v > 0xff) {
        mid_part(table)[i] = static_cast<uint16_t>(v >> 8);
        table.carried[i >> kBucketBits] = kCarriedToMid;
      }
      sum += v;
    }
    // Slots one up or one down, without a carry, take up the difference, so that the sum is
    // the derivatives counted.
    auto diff = static_cast<int64_t>(c.derivatives - sum);
    for (size_t i = 0; diff != 0; ++i) {
      uint8_t& b = low_part(table)[i];
      if (diff > 0 && b < 0xff) {
        ++b;
        --diff;
      } else if (diff < 0 && b > 0) {
        --b;
        ++diff;
      }
    }
    // The saved figures are those of the counters, as if the last derivative had landed on a
    // slot below the largest counter and above one below it; every block shows them.
    const table_count now = recount(table, 0, kBuckets, false);
    if (now.sum != c.derivatives || now.max < 3) std::abort();
    table.free_slots = now.free_slots;
    table.max_collisions = now.max;
    table.slots_at_max = now.at_max;
  }
  tour_search first(nullptr);
  first.start(c.start.data(), 1);
  if (!first.next()) std::abort();
  std::copy(first.squares(), first.squares() + 64, c.last_tour);
  c.output = c.settings_lines + first_tour_block(c.last_tour);
  char line[kReportLineSize];
  for (uint64_t m = 0; m < reports_within(c.tours); ++m) {
    for (int f = 0; f < kFunctions; ++f) {
      // An earlier block shows counters spread as evenly as they go over the slots the last
      // one uses, or as many as it has derivatives for: figures some run could print.
      const slot_table& saved = t[f];
      table_stats shown = {saved.free_slots, saved.max_collisions, saved.slots_at_max};
      const uint64_t d = report_count(m);
      if (m + 1 < reports_within(c.tours)) {
        const uint64_t used = std::min<uint64_t>(kSlots - saved.free_slots, d);
        shown.free_slots = static_cast<uint32_t>(kSlots - used);
        const auto q = static_cast<uint32_t>(d / used), r = static_cast<uint32_t>(d % used);
        shown.max_collisions = r == 0 ? q : q + 1;
        shown.slots_at_max = r == 0 ? static_cast<uint32_t>(used) : r;
      }
      format_report_line(line, kFunctionNames[f], d, shown);
      c.output += line;
    }
  }
  const std::string path = folder + "/checkpoint_bench.ckpt";
  // A run waits for the writing; the flush to the disk and the rename happen beside it.
  double best = 1e9, total = 0, best_commit = 1e9, total_commit = 0;
  for (int s = 0; s < saves; ++s) {
    std::string error;
    written_checkpoint w;
    w.workers = &workers;
    const double t0 = monotonic_seconds();
    if (!write_checkpoint(path, c, t, kFunctions, &w, &error)) {
      std::fprintf(stderr, "checkpoint_bench: %s\n", error.c_str());
      return 1;
    }
    const double t1 = monotonic_seconds();
    if (commit_checkpoint(w, &error) != commit_result::done) {
      std::fprintf(stderr, "checkpoint_bench: %s\n", error.c_str());
      return 1;
    }
    const double t2 = monotonic_seconds();
    best = std::min(best, t1 - t0);
    total += t1 - t0;
    best_commit = std::min(best_commit, t2 - t1);
    total_commit += t2 - t1;
  }
  slot_table back[kFunctions];
  for (slot_table& table : back) table = fresh_table();
  checkpoint loaded;
  std::string reason;
  double t0 = monotonic_seconds();
  load_result r = read_checkpoint(path, &loaded, back, kFunctions, &reason);
  const double read = monotonic_seconds() - t0;
  for (slot_table& table : back) munmap(table.slots, kTableBytes);
  for (slot_table& table : back) table = fresh_table();
  t0 = monotonic_seconds();
  if (r == load_result::loaded) r = load_checkpoint(path, c, &loaded, back, kFunctions, &reason);
  const double load = monotonic_seconds() - t0;
  t0 = monotonic_seconds();
  const check_result checked = check_checkpoint(&loaded, c, back, kFunctions, &reason);
  const double check = monotonic_seconds() - t0;
  unlink(path.c_str());
  if (r != load_result::loaded || checked != check_result::same_run) {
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
  std::printf("load: read back whole %.3f s; read and checked %.3f s; the checks alone %.3f s\n",
              read, load, check);
  std::printf("output %.1f MiB, %llu report blocks\n",
              static_cast<double>(c.output.size()) / (1 << 20),
              static_cast<unsigned long long>(reports_within(c.tours)));
  return 0;
}
