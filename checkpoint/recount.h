// What a table's counters hold, counted from the counters themselves.
//
// A resume holds a checkpoint's saved report figures to these (checkpoint/check.h): the figures
// are a few words anyone can rewrite and reseal, the counters are what the run goes on from.
#ifndef HOPPATH_CHECKPOINT_RECOUNT_H_
#define HOPPATH_CHECKPOINT_RECOUNT_H_

#include <cstdint>

#include "collisions/slot_table.h"
#include "report/pairs.h"

namespace hoppath {

struct table_count {
  uint64_t sum = 0;  // of the counters, in full: no table of 2^26 counters of 32 bits passes 2^58
  uint32_t free_slots = 0;  // counters at 0
  uint32_t max = 0;         // the largest counter
  uint32_t at_max = 0;      // counters equal to it
  pair_count pairs = 0;     // Σ c(c - 1)/2, where asked for
};

// Counts buckets [lo, hi) of t, in either layout, and their pairs if `pairs`.
table_count recount(const slot_table& t, int lo, int hi, bool pairs);

// The count of the buckets of two counts together.
table_count merged(const table_count& a, const table_count& b);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_RECOUNT_H_
