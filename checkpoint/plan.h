// A file of the checkpoint's formats as a list of pieces at known offsets, for a save to write:
// the small fields gathered in buffers of its own, the tables and the output referred to where
// they lie, in slices. The pool's workers checksum the slices in any order while they are
// written (checkpoint/save.h), and the checksums are combined in file order.
#ifndef HOPPATH_CHECKPOINT_PLAN_H_
#define HOPPATH_CHECKPOINT_PLAN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "checkpoint/format.h"

namespace hoppath {

struct piece {
  const uint8_t* bytes;
  size_t size;
  uint64_t offset;  // in the file
  uint32_t crc;     // of its bytes, once the save has checksummed them
};

class file_plan {
 public:
  static constexpr size_t kSlice = size_t{4} << 20;

  // Large pieces are referred to, not copied: they must stay as they are until written.
  void put(const void* p, size_t n) {
    if (n >= kSlice) {
      close_small();
      const auto* b = static_cast<const uint8_t*>(p);
      for (size_t done = 0; done < n; done += kSlice) add(b + done, std::min(kSlice, n - done));
      return;
    }
    small_.append(static_cast<const char*>(p), n);
  }
  void put8(uint8_t v) { put(&v, 1); }
  void put32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    put(b, 4);
  }
  void put64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    put(b, 8);
  }
  void put_text(const std::string& text) {
    put32(static_cast<uint32_t>(text.size()));
    put(text.data(), text.size());
  }
  // What the run's arguments mean, the program and the added functions, in the order and
  // encoding of checkpoint/format.h.
  void put_key(const checkpoint_key& k) {
    put8(static_cast<uint8_t>(k.start.size()));
    for (const int32_t square : k.start) put8(static_cast<uint8_t>(square));
    put64(k.target);
    put8(k.pairs ? 1 : 0);
    put_text(k.program);
    put32(static_cast<uint32_t>(k.functions.size()));
    for (const checkpoint_key::function& f : k.functions) {
      put_text(f.name);
      put_text(f.what);
    }
  }
  // A table as the formats hold it (checkpoint/format.h): its layout, then what `what` names
  // of it: its report figures; and the carry marks (for a packed table) and counters of
  // buckets [lo, hi).
  void put_table(const slot_table& t, table_fields what, int lo = 0, int hi = kBuckets) {
    put8(t.packed ? 1 : 0);
    if (what.figures) {
      put32(t.free_slots);
      put32(t.max_collisions);
      put32(t.slots_at_max);
    }
    if (!what.counters) return;
    if (t.packed) put(t.carried + lo, static_cast<size_t>(hi - lo));
    for_each_part(t, lo, hi, [&](const uint8_t* p, size_t bytes) { put(p, bytes); });
  }
  void close_small() {
    if (small_.empty()) return;
    owned_.push_back(std::move(small_));
    small_.clear();
    add(reinterpret_cast<const uint8_t*>(owned_.back().data()), owned_.back().size());
  }
  std::vector<piece>& pieces() { return pieces_; }
  uint64_t size() const { return at_ + small_.size(); }

 private:
  void add(const uint8_t* p, size_t n) {
    pieces_.push_back({p, n, at_, 0});
    at_ += n;
  }

  std::deque<std::string> owned_;  // a deque: what it holds never moves
  std::string small_;
  std::vector<piece> pieces_;
  uint64_t at_ = 0;
};

// The bytes of a file of the checkpoint's formats whose body (all that comes between its
// header and its checksum) is `body`: the magic, the version and the length, the body, the
// checksum. Every format's size is worked out here.
inline uint64_t saved_size(const file_plan& body) {
  return 8 + 4 + 8 + body.size() + 4;
}

// Plans a whole file of one of the formats into s: its header, with the length that
// saved_size gives, then the body plan_body(file_plan&) plans (called twice: once to measure
// it). The checksum is the writer's (write_planned).
template <class Body>
void plan_file(file_plan& s, const char (&magic)[8], uint32_t version, Body plan_body) {
  file_plan measured;
  plan_body(measured);
  s.put(magic, sizeof magic);
  s.put32(version);
  s.put64(saved_size(measured));
  plan_body(s);
  s.close_small();
}

// Plans the body of a checkpoint of c and tables[0..n-1] (all but its header and checksum).
void plan_checkpoint(file_plan& s, const checkpoint& c, const slot_table* tables, int n);

// The bytes a checkpoint of these tables takes, given their carry marks.
uint64_t checkpoint_size(const checkpoint& c, const slot_table* tables, int n);

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_PLAN_H_
