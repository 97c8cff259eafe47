// One rank's file of a save across the ranks of a job: its share of the tables, its buckets of
// every table.
//
// The file, all integers little-endian:
//   magic "HOPSHRD\n" (8 bytes), version (u32), length of the whole file (u64);
//   the run, the program and the added functions, as a checkpoint holds them
//   (checkpoint/format.h);
//   the save it is part of: the id of the job that saved it (u64), the save's number in the
//   run (u64), the job's ranks and this share's rank (u32 each);
//   its buckets: the first and the one after the last (u32 each);
//   tours and derivatives counted (u64 each);
//   the number of tables (u32), then per table: its layout (u8: 0 plain, 1 packed), for a
//   packed one the carry marks of its buckets, and the counters of its buckets as a checkpoint
//   holds a whole table's (for_each_part);
//   zlib's crc32 of every byte before it (u32).
// The output, the last tour and the report figures are the manifest's (checkpoint/manifest.h).
#ifndef HOPPATH_CHECKPOINT_BUCKETS_FILE_H_
#define HOPPATH_CHECKPOINT_BUCKETS_FILE_H_

#include <cstdint>
#include <string>

#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/recount.h"
#include "checkpoint/save.h"
#include "collisions/slot_table.h"

namespace hoppath {

constexpr char kShareMagic[8] = {'H', 'O', 'P', 'S', 'H', 'R', 'D', '\n'};
constexpr uint32_t kShareVersion = 1;

// A share's fields besides its tables.
struct buckets_header : checkpoint_key {
  uint64_t job = 0;   // the id of the job that saved it
  uint64_t save = 0;  // the save's number in the run: 1 for the first
  uint32_t ranks = 0;
  uint32_t rank = 0;
  uint32_t lo = 0, hi = 0;  // its buckets
  uint64_t tours = 0;
  uint64_t derivatives = 0;
  uint32_t table_count = 0;
  // Not saved: the file's size and the crc32 it ends with, as read.
  uint64_t file_size = 0;
  uint32_t file_checksum = 0;
};

// Writes the share of buckets [h.lo, h.hi) of tables[0..n-1] as a temporary file beside path,
// as write_checkpoint does; commit_checkpoint puts it in place.
bool write_buckets_file(const std::string& path, const buckets_header& h, const slot_table* tables,
                        int n, written_checkpoint* w, std::string* error);

// Reads the share at path and holds it to a file as a save writes it, as read_checkpoint does.
// Where it holds buckets [lo, hi) of n tables of tables' layouts, their marks and counters go
// into tables, and counts[f] is what table f's counters hold in them; otherwise the
// tables are not read (but for the checksum) and *h says what it holds.
load_result read_buckets_file(const std::string& path, int lo, int hi, buckets_header* h,
                              slot_table* tables, int n, table_count* counts, std::string* reason);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_BUCKETS_FILE_H_
