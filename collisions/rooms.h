// One thread's increments of one report interval, sorted by bucket until they are applied.
//
// A random increment anywhere in the tables costs a cache line's trip to memory and back, and
// that bandwidth was once the engine's floor. Counting is commutative, so between two reads of
// the tables the increments may be applied in any order and by any thread. A thread therefore
// sorts each increment into a room for its bucket (2^16 slots, whose 64 KiB of low bytes fit
// in a core's L2 cache), and applies a room set bucket by bucket once it is nearly full: every
// cache line of the low bytes then travels once per many increments instead of once per
// increment.
//
// What is queued, per bucket of each table:
// - FNV1A_Vandrel and each added function (the direct tables): the offset of each
//   derivative's slot in its bucket, 64 a tour.
// - The CRCs: one key per tour and table (collisions/hasher.h), 4 a tour instead of 256.
//   Derivative i lands in slot key ^ offsets[f][i], so the keys in bucket q send their
//   derivative i to bucket q ^ (offsets[f][i] >> 16). Applying bucket b means 64 passes, one
//   per i, over the keys of one bucket each; every pass stays inside the 64 KiB of b.
//
// Rooms are written a cache line at a time: a bucket's next line is assembled in a staging
// line that stays in cache and is then written out whole, past the caches. A plain store into
// the room would first fetch its line from memory, and with thousands of lines being written
// at once those fetches were the whole cost.
//
// A set is filled by one thread. Applying bucket b of it needs bucket b of the tables to
// itself (the caller holds the bucket); once the filling thread has called publish(), any
// thread may apply it.
#ifndef HOPPATH_COLLISIONS_ROOMS_H_
#define HOPPATH_COLLISIONS_ROOMS_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

constexpr uint32_t kLine = 32;  // offsets per cache line

class room_set {
 public:
  room_set() = default;
  room_set(const room_set&) = delete;
  room_set& operator=(const room_set&) = delete;
  ~room_set();

  // Rooms for `directs` direct tables of about `room` offsets a bucket, and key rooms of
  // `key_room` keys a bucket for each CRC. False if the memory is refused.
  bool make(int directs, uint32_t room, uint32_t key_room);

  // The memory make takes for those sizes.
  static size_t bytes(int directs, uint32_t room, uint32_t key_room);

  // Queues the increments of one tour: direct[d][0..63] are the slots of direct table d, and
  // keys[f] the key of CRC f. Afterwards direct_full() and keys_full() say whether the set
  // must be applied before the next tour: a room below the limit still takes one more.
  void sort(const uint32_t (*direct)[64], const uint32_t* keys);
  bool direct_full() const { return direct_full_; }
  bool keys_full() const { return keys_full_; }

  // Makes the lines streamed so far visible to other threads.
  static void publish();

  // Adds the offsets queued for bucket b of direct table d to t and empties the room.
  void apply_direct(int d, slot_table& t, int b);

  // The offsets queued for bucket b of direct table d, and the same moved out to `to`
  // (direct_in of them), the room emptied: for a bucket that another process counts.
  uint32_t direct_in(int d, int b) const { return direct_[d].fill[b]; }
  void take_direct(int d, int b, uint16_t* to);

  // Adds to bucket b of CRC f's table t the derivatives of the keys queued here: for each i,
  // the keys of bucket b ^ (offsets[i] >> 16). The keys stay queued.
  void apply_keys(int f, slot_table& t, int b, const uint32_t* offsets) const;

  // The keys of CRC f queued in bucket q: keys_in of them at keys_of.
  uint32_t keys_in(int f, int q) const { return key_fill_[f][q]; }
  const uint16_t* keys_of(int f, int q) const { return &keys_[f][size_t(q) * key_room_]; }

  // Forgets the queued keys, once every bucket has taken what it needs of them.
  void clear_keys();

  // For the filling thread: every direct room has been applied since the set was full.
  void direct_applied() { direct_full_ = false; }

 private:
  struct direct_rooms {
    uint16_t (*staged)[kLine];  // [kBuckets]
    uint32_t* fill;             // [kBuckets], offsets queued per bucket
    uint16_t* rooms;            // [kBuckets][room_]
  };

  static constexpr int kMaxDirect = 1 + kMaxAdded;

  unsigned char* memory_ = nullptr;
  size_t bytes_ = 0;
  int directs_ = 0;
  uint32_t room_ = 0, limit_ = 0, key_room_ = 0;
  direct_rooms direct_[kMaxDirect] = {};
  uint32_t* key_fill_[4] = {};  // [kBuckets], keys queued per bucket
  uint16_t* keys_[4] = {};      // [kBuckets][key_room_]
  bool direct_full_ = false, keys_full_ = false;
};

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_ROOMS_H_
