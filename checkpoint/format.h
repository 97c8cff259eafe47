// A checkpoint: everything a run needs to go on after a crash as if it had never stopped.
//
// The file, all integers little-endian:
//   magic "HOPCKPT\n" (8 bytes), version (u32), length of the whole file (u64);
//   the arguments the run was started with (u32 length, bytes), which a resume must repeat;
//   the program that wrote it, its version and build (u32 length, bytes);
//   the number of added functions (u32), then per function its name and what it computes
//   (u32 length, bytes, each);
//   tours and derivatives counted (u64 each), the last tour counted (64 squares, one byte each);
//   the number of tables (u32), then per table: its layout (u8: 0 plain, 1 packed), the figures
//   of the latest report (free slots, largest counter, slots at it: u32 each), and its counters;
//   the standard output written so far (u64 length, bytes);
//   zlib's crc32 of every byte before it (u32).
//
// A plain table is its 2^26 counters of 4 bytes. A packed one (collisions/packed.h) is its
// per-bucket carry marks, all low bytes, then the middle parts of the buckets whose carries
// reached them and the top parts of those whose carries reached the top: parts never carried
// into are zero and are not written, so early in a run a table takes 64 MiB instead of 256.
#ifndef HOPPATH_CHECKPOINT_FORMAT_H_
#define HOPPATH_CHECKPOINT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collisions/slot_table.h"

namespace hoppath {

constexpr char kCheckpointMagic[8] = {'H', 'O', 'P', 'C', 'K', 'P', 'T', '\n'};
constexpr uint32_t kCheckpointVersion = 2;

// What a resume must match. An added function's `what` says what it computes: for a user's
// library a checksum of the file, for the catalogue the library's file and build.
struct checkpoint_key {
  struct function {
    std::string name;
    std::string what;
    bool operator==(const function&) const = default;
  };
  std::string args;     // the arguments, as saved: each followed by a NUL
  std::string program;  // the program's version and build (checkpoint/identity.h)
  std::vector<function> functions;
};

// What a checkpoint holds besides the tables.
struct checkpoint : checkpoint_key {
  uint64_t tours = 0;
  uint64_t derivatives = 0;
  int32_t last_tour[64] = {};  // squares 1..64
  std::string output;          // standard output so far, byte for byte
};

// The counter memory of table t that a checkpoint holds, given its carry marks: calls
// part(pointer, bytes) for each piece in file order (the marks themselves not included).
template <typename F>
void for_each_part(const slot_table& t, F part) {
  uint8_t* const base = reinterpret_cast<uint8_t*>(t.slots);
  if (!t.packed) {
    part(base, kSlots * sizeof(uint32_t));
    return;
  }
  constexpr size_t kBucket = size_t{1} << kBucketBits;
  part(base, kSlots);  // the low bytes
  for (int b = 0; b < kBuckets; ++b) {
    if (t.carried[b] >= kCarriedToMid) part(base + kSlots + 2 * b * kBucket, 2 * kBucket);
  }
  for (int b = 0; b < kBuckets; ++b) {
    if (t.carried[b] == kCarriedToTop) part(base + 3 * kSlots + b * kBucket, kBucket);
  }
}

// The bytes a checkpoint of these tables takes, given their carry marks.
uint64_t checkpoint_size(const checkpoint& c, const slot_table* tables, int n);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_FORMAT_H_
