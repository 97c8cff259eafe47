// What ties the shares of a checkpoint across ranks into one save: rank 0's file, the one the
// user names. Renamed into place after every share is on the disk, it is the save's commit
// point (checkpoint/set.h).
//
// The file, all integers little-endian:
//   magic "HOPMNFT\n" (8 bytes), version (u32), length of the whole file (u64);
//   the run, the program and the added functions, as a checkpoint holds them
//   (checkpoint/format.h);
//   the save: the id of the job that saved it (u64), the save's number in the run (u64);
//   tours and derivatives counted (u64 each), the last tour counted (64 squares, one byte each);
//   the number of tables (u32), then per table: its layout (u8: 0 plain, 1 packed) and the
//   figures of the latest report (free slots, largest counter, slots at it: u32 each);
//   the standard output written so far (u64 length, bytes);
//   the number of ranks (u32), then per rank its share: its buckets, the first and the one
//   after the last (u32 each), the share file's size (u64) and the crc32 it ends with (u32);
//   zlib's crc32 of every byte before it (u32).
// Everything a checkpoint holds but the counters is here, and is held to the run as a
// checkpoint's fields are (checkpoint/check.h); each share is held to its record.
#ifndef HOPPATH_CHECKPOINT_MANIFEST_H_
#define HOPPATH_CHECKPOINT_MANIFEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/save.h"
#include "collisions/slot_table.h"

namespace hoppath {

constexpr char kManifestMagic[8] = {'H', 'O', 'P', 'M', 'N', 'F', 'T', '\n'};
constexpr uint32_t kManifestVersion = 1;

struct share_record {
  uint32_t lo = 0, hi = 0;  // its buckets
  uint64_t size = 0;        // the file's bytes
  uint32_t checksum = 0;    // the crc32 the file ends with
};

struct manifest : checkpoint {
  uint64_t job = 0;                  // the id of the job that saved it
  uint64_t save = 0;                 // the save's number in the run: 1 for the first
  std::vector<share_record> shares;  // one per rank, in rank order
};

// Writes m, with the layouts and report figures of tables[0..n-1], as a temporary file beside
// path, as write_checkpoint does; commit_checkpoint puts it in place.
bool write_manifest(const std::string& path, const manifest& m, const slot_table* tables, int n,
                    written_checkpoint* w, std::string* error);

// Reads the manifest at path and holds it to a file as a save writes it, as read_checkpoint
// does; the report figures go into tables[0..n-1], whose layouts must be the saved ones.
load_result read_manifest(const std::string& path, manifest* m, slot_table* tables, int n,
                          std::string* reason);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_MANIFEST_H_
