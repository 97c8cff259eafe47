#include "checkpoint/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "checkpoint/check.h"

namespace hoppath {
namespace {

// Reads the file in order, and keeps the checksum of what it has read. Past the length the
// header gives, or past the end, it reads nothing and records why.
class source {
 public:
  source(int fd, uint64_t length) : fd_(fd), length_(length), crc_(crc32_z(0, nullptr, 0)) {}

  bool get(void* p, size_t n) {
    if (!problem_.empty()) return false;
    if (n > length_ - read_) {
      problem_ = "truncated";
      return false;
    }
    auto* to = static_cast<char*>(p);
    size_t left = n;
    while (left != 0) {
      const ssize_t r = read(fd_, to, left);
      if (r > 0) {
        to += r;
        left -= static_cast<size_t>(r);
      } else if (r == 0) {
        problem_ = "truncated";
        return false;
      } else if (errno != EINTR) {
        problem_ = std::string("cannot read it: ") + std::strerror(errno);
        return false;
      }
    }
    crc_ = crc32_z(crc_, static_cast<const Bytef*>(p), n);
    read_ += n;
    return true;
  }
  uint8_t get8() {
    uint8_t v = 0;
    get(&v, 1);
    return v;
  }
  uint32_t get32() {
    uint8_t b[4] = {};
    get(b, 4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[i]} << (8 * i);
    return v;
  }
  uint64_t get64() {
    uint8_t b[8] = {};
    get(b, 8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
    return v;
  }
  uint32_t checksum() const { return static_cast<uint32_t>(crc_); }
  uint64_t left() const { return length_ - read_; }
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

// What follows the header, up to the checksum. Structure is checked as it comes so that a
// damaged field cannot steer the reading outside the tables; a damaged value is left to the
// checksum.
bool get_text(source& in, std::string* text) {
  const uint32_t size = in.get32();
  if (size > in.left()) {
    in.set_problem("a length in it runs past its end (the file is corrupted)");
    return false;
  }
  text->resize(size);
  return in.get(text->data(), size);
}

void get_body(source& in, checkpoint* c, slot_table* tables, int n) {
  c->start.resize(in.get8());
  for (int32_t& square : c->start) square = in.get8();
  c->target = in.get64();
  c->pairs = in.get8() != 0;
  if (!get_text(in, &c->program)) return;
  const uint32_t functions = in.get32();
  // Each takes 8 bytes at least.
  if (functions > in.left() / 8) {
    in.set_problem("a length in it runs past its end (the file is corrupted)");
    return;
  }
  c->functions.resize(functions);
  for (checkpoint_key::function& f : c->functions) {
    if (!get_text(in, &f.name) || !get_text(in, &f.what)) return;
  }
  c->tours = in.get64();
  c->derivatives = in.get64();
  for (int i = 0; i < 64; ++i) c->last_tour[i] = in.get8();
  c->table_count = in.get32();
  if (c->table_count != static_cast<uint32_t>(n)) {
    // Saved with other functions added, most likely: read on for the checksum, so that the
    // arguments can be blamed once the file is known to be whole.
    static char skipped[1 << 16];
    while (in.problem().empty() && in.left() > 4) {
      in.get(skipped, std::min<uint64_t>(sizeof skipped, in.left() - 4));
    }
    return;
  }
  for (int f = 0; f < n && in.problem().empty(); ++f) {
    slot_table& t = tables[f];
    const uint8_t layout = in.get8();
    if (layout != (t.packed ? 1 : 0)) {
      in.set_problem("its tables are laid out for the other engine");
      return;
    }
    t.free_slots = in.get32();
    t.max_collisions = in.get32();
    t.slots_at_max = in.get32();
    if (t.packed) {
      in.get(t.carried, kBuckets);
      for (uint8_t mark : t.carried) {
        if (mark > kCarriedToTop) {
          in.set_problem("checksum mismatch (the file is corrupted)");
          return;
        }
      }
    }
    for_each_part(t, [&](uint8_t* p, size_t bytes) { in.get(p, bytes); });
  }
  const uint64_t output_size = in.get64();
  if (output_size > in.left()) {
    in.set_problem("a length in it runs past its end (the file is corrupted)");
    return;
  }
  c->output.resize(output_size);
  in.get(c->output.data(), output_size);
}

load_result refuse(const std::string& why, std::string* reason) {
  *reason = why;
  return load_result::refused;
}

// What a refused checkpoint leaves the user to do. One that is damaged, or of another format
// or build, cannot be used by this program; yet the build that wrote it may still read it, and
// it is the only state of the run there is, so it is the user's to remove.
std::string damaged(const std::string& path) {
  return "; to start the run again remove " + path +
         ", or keep it and resume with the build that wrote it";
}
std::string written_elsewhere(const std::string& path) {
  return "; resume it with the build that wrote it, or remove " + path + " to start the run again";
}

// The reader's problems that are damage: what a save never writes.
bool is_damage(const std::string& problem) {
  return problem.starts_with("truncated") || problem.starts_with("longer than") ||
         problem.find("(the file is corrupted)") != std::string::npos;
}

}  // namespace

load_result read_checkpoint(const std::string& path, checkpoint* c, slot_table* tables, int n,
                            std::string* reason) {
  // Opened without waiting, since a FIFO would otherwise hold the open until a writer came;
  // reads of a regular file do not heed O_NONBLOCK.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return load_result::missing;
    return refuse(std::string("cannot open it: ") + std::strerror(errno), reason);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("not a regular file", reason);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  source in(fd, size);
  // A file that begins otherwise than a checkpoint is none, however short; one that stops
  // within the magic is the beginning of one.
  char magic[sizeof kCheckpointMagic] = {};
  const size_t head = static_cast<size_t>(std::min<uint64_t>(size, sizeof magic));
  in.get(magic, head);
  if (!in.problem().empty()) {
    close(fd);
    return refuse(in.problem(), reason);
  }
  if (size == 0 || std::memcmp(magic, kCheckpointMagic, head) != 0) {
    close(fd);
    return refuse(size == 0 ? "not a checkpoint (the file is empty)" : "not a checkpoint", reason);
  }
  if (head < sizeof magic) {
    close(fd);
    return refuse("truncated", reason);
  }
  const uint32_t version = in.get32();
  const uint64_t length = in.get64();
  if (!in.problem().empty()) {
    close(fd);
    return refuse(in.problem(), reason);
  }
  if (version != kCheckpointVersion) {
    close(fd);
    return refuse("format version " + std::to_string(version) + ", this program reads version " +
                      std::to_string(kCheckpointVersion),
                  reason);
  }
  if (length != size) {
    close(fd);
    return refuse(size < length
                      ? "truncated: " + std::to_string(size) + " bytes of " + std::to_string(length)
                      : "longer than the " + std::to_string(length) + " bytes it gives",
                  reason);
  }
  get_body(in, c, tables, n);
  const uint32_t computed = in.checksum();
  const uint32_t stored = in.get32();
  close(fd);
  if (!in.problem().empty()) return refuse(in.problem(), reason);
  if (in.left() != 0 || stored != computed) {
    return refuse("checksum mismatch (the file is corrupted)", reason);
  }
  return load_result::loaded;
}

load_result load_checkpoint(const std::string& path, const checkpoint_key& want, checkpoint* c,
                            slot_table* tables, int n, std::string* reason) {
  const load_result r = read_checkpoint(path, c, tables, n, reason);
  if (r == load_result::refused) {
    if (is_damage(*reason)) {
      *reason += damaged(path);
    } else if (reason->starts_with("format version")) {
      *reason += written_elsewhere(path);
    }
    return r;
  }
  if (r == load_result::missing) return r;
  switch (check_checkpoint(c, want, tables, n, reason)) {
    case check_result::same_run:
      return load_result::loaded;
    case check_result::other_build:
      *reason += written_elsewhere(path);
      break;
    case check_result::other_run:
      break;
    case check_result::not_a_state:
      *reason += damaged(path);
      break;
  }
  return load_result::refused;
}

}  // namespace hoppath
