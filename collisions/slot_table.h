// The slot tables: one table of 2^26 counters per hash function under comparison.
#ifndef HOPPATH_COLLISIONS_SLOT_TABLE_H_
#define HOPPATH_COLLISIONS_SLOT_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "report/names.h"
#include "report/pairs.h"

namespace hoppath {

constexpr size_t kTableBytes = kSlots * sizeof(uint32_t);  // 256 MiB either way

// Buckets of 2^16 slots: the unit in which the fast engine sorts increments and tracks carries.
constexpr int kBucketBits = 16;
constexpr int kBuckets = kSlots >> kBucketBits;

// How far the carries of a bucket of packed counters have reached (collisions/packed.h).
enum : uint8_t { kNoCarry, kCarriedToMid, kCarriedToTop };

struct slot_table {
  uint32_t* slots;            // kSlots counters, wrapping at 2^32
  uint32_t free_slots;        // slots at 0, as of the latest report
  uint32_t max_collisions;    // largest counter any report has seen; never lowered
  uint32_t slots_at_max;      // slots equal to max_collisions, as of the latest report
  pair_count pairs;           // pairs of keys sharing a slot, as of the latest report that
                              // counted them (hoppath --pairs)
  bool packed;                // laid out by byte rank, as in collisions/packed.h
  uint8_t carried[kBuckets];  // if packed, per bucket: kNoCarry, kCarriedToMid or kCarriedToTop
};

// A run's tables, owned by the run and handed to what counts, scans, saves and loads them:
// in the order of kFunctionNames, then the added functions in the order given. Both flags are
// set before the tables are obtained and only read afterwards.
struct table_set {
  slot_table table[kMaxFunctions] = {};
  int in_use = kFunctions;   // kFunctions plus those added
  bool count_pairs = false;  // the reports also count the pairs (hoppath --pairs)

  slot_table& operator[](int f) { return table[f]; }
  const slot_table& operator[](int f) const { return table[f]; }
};

// Obtains the table's zeroed counters; false when refused. release_slot_table gives them back.
//
// allocate_slot_table asks malloc for the block and writes the zeros itself: plain counters.
// map_slot_table maps anonymous memory, which the kernel hands out zeroed on first touch, in
// 2 MiB pages where it can, for packed counters: no start-up pass over 1.25 GiB, only the
// parts in use ever touched, and far fewer TLB misses for the scattered increments. Both ask the
// kernel for the whole address range at once, so a limit on the address space refuses the same
// table either way.
bool allocate_slot_table(slot_table& table);
bool map_slot_table(slot_table& table);
void release_slot_table(slot_table& table);

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_SLOT_TABLE_H_
