#include "collisions/scan.h"

#include "collisions/pool.h"

namespace hoppath {

void scan_slot_tables(slot_table* t, int n, size_t slots) {
  for (int f = 0; f < n; ++f) {
    t[f].free_slots = 0;
    t[f].slots_at_max = 0;
  }
  for (size_t i = 0; i < slots; i += 4) {
    for (int f = 0; f < n; ++f) {
      for (size_t j = i; j < i + 4; ++j) {
        const uint32_t v = t[f].slots[j];
        if (v == 0) {
          ++t[f].free_slots;
        } else if (v > t[f].max_collisions) {
          t[f].max_collisions = v;
        }
      }
    }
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
// largest part maximum, and only parts that reached it hold counters equal to it.
scan_part scan_stretch(const uint32_t* slots, size_t lo, size_t hi, uint32_t max) {
  uint32_t free_slots = 0, at_max = 0;
  for (size_t i = lo; i < hi; ++i) {
    const uint32_t v = slots[i];
    free_slots += v == 0;
    if (v > max) {
      max = v;
      at_max = 0;
    }
    at_max += v == max;
  }
  return {free_slots, max, at_max};
}

void fold_parts(slot_table& t, const scan_part* parts, int n) {
  t.free_slots = 0;
  t.slots_at_max = 0;
  for (int p = 0; p < n; ++p) {
    if (parts[p].max > t.max_collisions) t.max_collisions = parts[p].max;
  }
  for (int p = 0; p < n; ++p) {
    t.free_slots += parts[p].free_slots;
    if (parts[p].max == t.max_collisions) t.slots_at_max += parts[p].at_max;
  }
}

namespace {

constexpr int kMaxParts = 64;

struct scan_job {
  const slot_table* t;
  int n;
  size_t slots;
  scan_part parts[kFunctions][kMaxParts];
};

void scan_share(int w, int n, const void* arg) {
  auto& j = *static_cast<scan_job*>(const_cast<void*>(arg));
  const size_t lo = j.slots * w / n, hi = j.slots * (w + 1) / n;
  for (int f = 0; f < j.n; ++f) {
    j.parts[f][w] = scan_stretch(j.t[f].slots, lo, hi, j.t[f].max_collisions);
  }
}

}  // namespace

void scan_slot_tables_parallel(slot_table* t, int n, size_t slots) {
  const int workers = pool_size();
  if (workers == 0 || workers > kMaxParts || n > kFunctions) {
    scan_slot_tables(t, n, slots);
    return;
  }
  static scan_job job;
  job.t = t;
  job.n = n;
  job.slots = slots;
  pool_post(scan_share, &job);
  pool_wait();
  for (int f = 0; f < n; ++f) fold_parts(t[f], job.parts[f], workers);
}

}  // namespace hoppath
