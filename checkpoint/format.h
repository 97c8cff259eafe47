// A checkpoint: everything a run needs to go on after a crash as if it had never stopped.
//
// The file, all integers little-endian:
//   magic "HOPCKPT\n" (8 bytes), version (u32), length of the whole file (u64);
//   the run it belongs to, by what its arguments mean: the squares the search starts from
//   (u8 count, then one byte each; the start square last, any squares before it a path laid
//   down before the search), the tour target (u64), whether pairs are counted (u8);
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
//
// The checksum shows that the file is whole, not that it is a run's state: anyone can
// recompute it. So before any of it is used (checkpoint/check.h), every field is held to the
// others and to the run that resumes:
//   the run, the program, the functions     to this run's, by meaning (a start square however
//                                           spelt, a target however written, a library by
//                                           its bytes wherever it is named from);
//   tours                                   to the report moments: a save comes only at one,
//                                           so tours is a multiple of 1,048,576, above 0 and
//                                           below the tour target;
//   derivatives                             to tours: 64 each;
//   the last tour                           to the start squares and the successor table: a
//                                           knight's tour that begins with them, each square
//                                           once, each step a knight's move, so that the
//                                           search and the splitter both find it and go on
//                                           after it;
//   each table's counters                   to derivatives: every derivative adds one to one
//                                           counter of every table, so they sum to it in full
//                                           (less 2^32 a wrap, which the saved largest counter
//                                           shows); and to the table's figures, counted from
//                                           them (checkpoint/recount.h): those of the report
//                                           moment and one derivative more;
//   the table count                         to the functions: the five and those added;
//   the output                              to the run, tours and the report figures: this
//                                           run's settings and allocation lines, the first-tour
//                                           block of its start, one report block per report
//                                           moment within tours (each with its derivative
//                                           count and functions), and nothing more; the last
//                                           block's figures are the tables' saved figures, and
//                                           every block's are some counters' that sum to its
//                                           derivative count and follow from the block before.
#ifndef HOPPATH_CHECKPOINT_FORMAT_H_
#define HOPPATH_CHECKPOINT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collisions/slot_table.h"

namespace hoppath {

constexpr char kCheckpointMagic[8] = {'H', 'O', 'P', 'C', 'K', 'P', 'T', '\n'};
// Version 3 binds a checkpoint to what its arguments mean; version 2 bound it to their text.
constexpr uint32_t kCheckpointVersion = 3;

// What a resume must match: what the run's arguments mean, the build of the program and what
// each added function computes. An added function's `what` says that: for a user's library a
// checksum of the file's bytes, for the catalogue the library's file and build.
struct checkpoint_key {
  struct function {
    std::string name;
    std::string what;
    // Not saved: whether it comes from a user's library, whose file name, as given, the
    // settings lines show; another spelling of the same file prints the same results.
    bool from_file = false;
    bool operator==(const function& o) const { return name == o.name && what == o.what; }
  };
  std::vector<int32_t> start;  // the squares the search starts from, the start square last
  uint64_t target = 0;         // the tour target; 0 is never met
  bool pairs = false;          // --pairs
  std::string program;         // the program's version and build (checkpoint/identity.h)
  std::vector<function> functions;
  // Not saved: this run's settings and allocation lines, which the saved output must begin
  // with (but for the file names of libraries) and which a resume prints in their place.
  std::string settings_lines;
};

// What a checkpoint holds besides the tables.
struct checkpoint : checkpoint_key {
  uint64_t tours = 0;
  uint64_t derivatives = 0;
  int32_t last_tour[64] = {};  // squares 1..64
  uint32_t table_count = 0;    // as saved; the tables themselves are read only if it is theirs
  std::string output;          // standard output so far, byte for byte
};

// The state a save writes at a report moment: the run's key, its counts up to the tour
// `last_tour` (64 squares) that holds the moment, and its output so far.
checkpoint checkpoint_at(const checkpoint_key& key, uint64_t tours, uint64_t derivatives,
                         const int32_t* last_tour, const std::string& output);

// The counter memory of buckets [lo, hi) of table t, given their carry marks: calls
// part(pointer, bytes) for each piece in file order (the marks themselves not included). A
// checkpoint holds all the buckets; a rank's file of one (checkpoint/buckets_file.h) those of
// the rank.
template <typename F>
void for_each_part(const slot_table& t, int lo, int hi, F part) {
  uint8_t* const base = reinterpret_cast<uint8_t*>(t.slots);
  constexpr size_t kBucket = size_t{1} << kBucketBits;
  const size_t first = static_cast<size_t>(lo) * kBucket;
  const size_t slots = static_cast<size_t>(hi - lo) * kBucket;
  if (!t.packed) {
    part(base + first * sizeof(uint32_t), slots * sizeof(uint32_t));
    return;
  }
  part(base + first, slots);  // the low bytes
  for (int b = lo; b < hi; ++b) {
    if (t.carried[b] >= kCarriedToMid) part(base + kSlots + 2 * b * kBucket, 2 * kBucket);
  }
  for (int b = lo; b < hi; ++b) {
    if (t.carried[b] == kCarriedToTop) part(base + 3 * kSlots + b * kBucket, kBucket);
  }
}

// The same for the whole table: what a checkpoint holds.
template <typename F>
void for_each_part(const slot_table& t, F part) {
  for_each_part(t, 0, kBuckets, part);
}

// What a format holds of a table besides its layout: a checkpoint both, a rank's file of one
// (checkpoint/buckets_file.h) the counters of its buckets, a manifest (checkpoint/manifest.h)
// the figures.
struct table_fields {
  bool figures;   // the report figures: free slots, largest counter, slots at it
  bool counters;  // the carry marks of a packed table and the counters
};
constexpr table_fields kWholeTable = {true, true};

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_FORMAT_H_
