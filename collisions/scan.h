// Recounting the statistics of the slot tables for a report.
#ifndef HOPPATH_COLLISIONS_SCAN_H_
#define HOPPATH_COLLISIONS_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"
#include "report/pairs.h"

namespace hoppath {

// `pairs` says whether a scan also counts each table's pairs of keys sharing a slot (hoppath
// --pairs, table_set::count_pairs). It is read once per stretch, so that without it a scan
// does exactly the work the report lines need.

// Recounts free_slots and slots_at_max of n tables of `slots` counters each and raises
// max_collisions to the largest counter: a first pass for the free slots and the maximum, a
// second for the slots at the maximum. With pairs the first pass also counts the pairs.
void scan_slot_tables(slot_table* t, int n, size_t slots, bool pairs);

// What one stretch of one table holds, given the maximum seen before it.
struct scan_part {
  uint32_t free_slots;
  uint32_t max;      // the larger of the earlier maximum and every counter of the stretch
  uint32_t at_max;   // counters of the stretch equal to max
  pair_count pairs;  // Σ c(c - 1)/2 over the stretch's counters; 0 without pairs
};

// One pass over counters [lo, hi) of a table, starting from the maximum `max`.
scan_part scan_stretch(const uint32_t* slots, size_t lo, size_t hi, uint32_t max, bool pairs);

// Folds the parts of consecutive stretches into the table's statistics, pairs included.
void fold_parts(slot_table& t, const scan_part* parts, int n);

// The part of the stretches of n parts together, each scanned from the same earlier maximum
// (or from a smaller one): folding it gives what folding them all does.
scan_part merge_parts(const scan_part* parts, int n);

// One pass over buckets [lo, hi) of a packed table, starting from the maximum `max`. Buckets
// without carries are read as bytes alone, those whose carries stopped at the middle part as
// low bytes and middle parts; the pairs are those of the full counters.
scan_part scan_packed(const slot_table& t, int lo, int hi, uint32_t max, bool pairs);

class job_pool;

// The statistics of n packed tables, with the workers, if any are given, each taking a stretch
// of buckets of every table.
void scan_packed_tables(slot_table* t, int n, bool pairs, job_pool* workers = nullptr);

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_SCAN_H_
