// Reading a file of the checkpoint's formats: in order, with the checksum of what was read, and
// never past the length its header gives, so that a damaged field cannot steer the reading.
#ifndef HOPPATH_CHECKPOINT_READER_H_
#define HOPPATH_CHECKPOINT_READER_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "checkpoint/format.h"
#include "checkpoint/result.h"

namespace hoppath {

// Past the length, or past the end of the file, it reads nothing and records why: the first
// problem met is the one kept.
class source {
 public:
  source(int fd, uint64_t length);
  ~source();
  source(const source&) = delete;
  source& operator=(const source&) = delete;

  bool get(void* p, size_t n);
  uint8_t get8();
  uint32_t get32();
  uint64_t get64();
  // A length and that many bytes; false, with the problem set, where the length runs past the
  // end.
  bool get_text(std::string* text);
  // What checkpoint_key holds that a file saves, as file_plan::put_key writes it.
  void get_key(checkpoint_key* k);
  // A table as file_plan::put_table writes it, into t, whose layout must be the saved one: its
  // figures, marks and counters, as `what` says, of buckets [lo, hi). False, with the problem
  // set, for another layout or a mark no save writes.
  bool get_table(slot_table& t, table_fields what, int lo = 0, int hi = kBuckets);
  // Reads past n bytes, as much as there is, for the checksum.
  void skip(uint64_t n);
  // Reads the stored checksum and holds it to what was read: false, with the problem set,
  // where bytes are left over or it differs.
  bool sealed();

  uint32_t checksum() const { return static_cast<uint32_t>(crc_); }
  uint64_t left() const { return length_ - read_; }
  uint64_t length() const { return length_; }
  void set_problem(const std::string& p) {
    if (problem_.empty()) problem_ = p;
  }
  const std::string& problem() const { return problem_; }

 private:
  int fd_;
  uint64_t length_;
  uint64_t read_ = 0;
  uLong crc_;
  std::string problem_;
};

// What a damaged field says, and what the reader of any of the formats calls damage: what a
// save never writes.
constexpr char kCorrupted[] = "(the file is corrupted)";
bool is_damage(const std::string& problem);

// Opens path as a file that begins with `magic` and `version` and gives its own length, as all
// the checkpoint's formats do; `noun` names the format in a refusal ("a checkpoint"). On loaded,
// *in reads on after the header; otherwise *reason says why, or the file is missing.
load_result open_saved(const std::string& path, const char (&magic)[8], uint32_t version,
                       const char* noun, std::unique_ptr<source>* in, std::string* reason);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_READER_H_
