// The increments of the fast engine's packed tables, sorted by bucket and applied by workers.
//
// A random increment anywhere in the tables costs a cache line's trip to memory and back,
// 128 bytes, and that bandwidth was the engine's floor. Counting is commutative, so between
// two reads of the tables the increments may be applied in any order and by any thread.
// Workers therefore take runs of tours as they come, hash them, sort each increment into a
// room for its bucket (2^16 slots, whose 64 KiB of low bytes fit in a core's L2 cache), and
// when any room is nearly full they all stop and apply the rooms bucket by bucket: every
// cache line of the low bytes then travels once per many increments instead of once per
// increment. counter_flush marks the moments the tables are read.
#ifndef HOPPATH_COLLISIONS_COUNTER_H_
#define HOPPATH_COLLISIONS_COUNTER_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

// Room, all workers together, for 49,152 FNV1A_Vandrel offsets per bucket (96 MiB in all),
// which fill in about 600,000 tours, and for 2,048 keys per bucket of each CRC (16 MiB),
// where a report interval's 1,048,576 tours put 1,024 on average. Each added function has
// rooms of its own as large as FNV1A_Vandrel's.
constexpr uint32_t kFnvRooms = 49152;
constexpr uint32_t kKeyRooms = 2048;

// How a tour becomes slots: the 64 FNV1A_Vandrel slots, for CRC f = 0..3 (table f + 1) one
// key per tour, from which derivative i lands in slot keys[f] ^ offsets[f][i], and the 64
// slots of each added function a (table kFunctions + a, tables_in_use - kFunctions of them).
// The engine provides it; the workers call keys() on the tours they are handed.
struct tour_hasher {
  void (*keys)(const int32_t* squares, uint32_t* fnv, uint32_t* keys, uint32_t (*added)[64]);
  uint32_t offsets[4][64];
};

// The slots of every derivative of a tour, per table, from the hasher.
void slots_of(const tour_hasher& h, const int32_t* squares, uint32_t (*slots)[64]);

// Starts up to `workers` counting threads and returns how many run. With none (threads or
// memory refused) count_tours hashes on the calling thread and hands the slots to count. The
// workers stop to apply their rooms once one of them is nearly full, so smaller rooms stop more
// often; with key_rooms 0 the keys are applied at every stop.
int counter_start(const tour_hasher& h, int workers, uint32_t fnv_rooms = kFnvRooms,
                  uint32_t key_rooms = kKeyRooms);

// The same counting with one worker's rooms and no thread: count_tours hashes and sorts on the
// calling thread, and applies the rooms there when one is full or at a flush. For a single
// processor, where a worker thread would only take turns with the caller. False if the
// rooms' memory is refused (nothing is started then).
bool counter_start_here(const tour_hasher& h, uint32_t fnv_rooms = kFnvRooms,
                        uint32_t key_rooms = kKeyRooms);

// Queues the increments of derivatives [from, to) of one tour, slots[f][i] in table f; they
// are applied on the calling thread at the next flush.
void count(const uint32_t (*slots)[64], int from, int to);

// Tours hashed and counted by the workers: the 64 squares of tour t start at
// squares + t * stride. They stay untouched until done(arg) is called, from a worker.
struct tour_run {
  const uint8_t* squares;
  size_t stride;
  int tours;
  void (*done)(void* arg);
  void* arg;
};
void count_tours(const tour_run& run);

// Applies every queued increment; on return the tables are complete.
void counter_flush();

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_COUNTER_H_
