// A report interval's CRC keys as bitmaps, applied 512 counters at a time.
//
// Key k of CRC f stands for the 64 increments at k ^ d_i (collisions/hasher.h). Applied one
// by one they are 256 scattered byte increments a tour, the largest share of the counting.
// Seen from a counter instead, slot s takes one increment for every i whose key s ^ d_i was
// met: with the interval's keys as a bitmap of 2^26 bits, the increments a block of 512
// counters takes are the sum of 64 rows of 512 bits, row i the bitmap at block ^ (d_i >> 9)
// with its bits permuted by the low nine bits of d_i. Processors that can permute the bytes
// and the bits of a 512-bit register in an instruction each sum those rows bit-sliced: about
// 300 instructions a block, 40,000 a bucket whatever its keys, where the 64 passes over the
// 1,024 keys an interval puts in a bucket are 65,536 scattered increments.
//
// A bitmap holds a key once. A key met again in the same interval (about 8 a bucket in an
// interval of random keys) goes to a short list of its bucket, applied the usual way.
//
// Group q (the keys of bucket q, 8 KiB of bits) is filled by one thread; bucket b of the
// tables is applied from 64 groups, once every group is filled.
#ifndef HOPPATH_COLLISIONS_KEY_BITS_H_
#define HOPPATH_COLLISIONS_KEY_BITS_H_

#include <cstddef>
#include <cstdint>

#include "collisions/slot_table.h"

namespace hoppath {

// One CRC's offsets d_i, as the kernel reads them.
struct bit_offsets {
  alignas(64) uint8_t bytes[64][64];  // row i, byte j: byte j ^ (d_i >> 3 & 63) of the source
  uint64_t bits[64];                  // row i: the bit matrix that maps bit o to o ^ (d_i & 7)
  uint32_t block[64];                 // row i: the source block, block ^ (d_i >> 9)
  uint32_t offsets[64];               // d_i
};

void make_bit_offsets(const uint32_t* offsets, bit_offsets& out);

// Adds to the counters of bucket b of t, for every i, the keys of `bitmap` (2^26 bits, a key
// at bit k) at k ^ offsets[i]: the kernel, without the repeated keys.
using key_bits_fn = void (*)(const uint64_t* bitmap, const bit_offsets& k, slot_table& t, int b);

class key_bits {
 public:
  // Room for a bucket's repeated keys; more make the group fall back to its key lists.
  static constexpr uint32_t kRepeats = 128;

  key_bits() = default;
  key_bits(const key_bits&) = delete;
  key_bits& operator=(const key_bits&) = delete;
  ~key_bits();

  // The four bitmaps and their lists; false if the memory is refused.
  bool make();
  static size_t bytes();

  // Empties group q of CRC f, then adds the keys at keys[0..n) (offsets in bucket q) to it.
  void clear(int f, int q);
  // False, the group emptied, when its repeated keys overflow their list: the caller then
  // applies that group's keys from their lists.
  bool add(int f, int q, const uint16_t* keys, uint32_t n);

  // Adds to bucket b of t, CRC f's table, the increments of every group's keys, repeated ones
  // included, with `kernel` (collisions/dispatch.h).
  void apply(key_bits_fn kernel, int f, const bit_offsets& k, slot_table& t, int b) const;

 private:
  uint64_t* bitmap(int f) const { return bitmaps_ + size_t(f) * (kSlots / 64); }

  unsigned char* memory_ = nullptr;
  uint64_t* bitmaps_ = nullptr;   // [4][kSlots / 64]
  uint16_t* repeats_ = nullptr;   // [4][kBuckets][kRepeats]
  uint32_t* repeated_ = nullptr;  // [4][kBuckets]
};

}  // namespace hoppath

#endif  // HOPPATH_COLLISIONS_KEY_BITS_H_
