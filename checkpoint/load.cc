#include "checkpoint/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void get_body(source& in, checkpoint* c, slot_table* tables, int n, bool* other_count) {
  if (!get_text(in, &c->args) || !get_text(in, &c->program)) return;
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
  if (in.get32() != static_cast<uint32_t>(n)) {
    // Saved with other functions added, most likely: read on for the checksum, so that the
    // arguments can be blamed once the file is known to be whole.
    *other_count = true;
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

// The tour's squares each once: a resume walks on from it.
bool plausible(const checkpoint& c) {
  if (c.tours == 0 || c.derivatives != c.tours * 64) return false;
  uint64_t seen = 0;
  for (const int32_t s : c.last_tour) {
    if (s < 1 || s > 64 || (seen >> (s - 1) & 1) != 0) return false;
    seen |= uint64_t{1} << (s - 1);
  }
  return true;
}

load_result refuse(const std::string& why, std::string* reason) {
  *reason = why;
  return load_result::refused;
}

// The saved arguments, shown on one line.
std::string shown(std::string args) {
  for (char& ch : args) {
    if (ch == '\0') {
      ch = ' ';
    } else if (ch < ' ' || ch == 127) {
      ch = '?';
    }
  }
  while (!args.empty() && args.back() == ' ') args.pop_back();
  return args;
}

// Why the saved key is not the one wanted, or "" when it is; `other_count`: the file holds
// another number of tables.
std::string mismatch(const checkpoint_key& saved, const checkpoint_key& want, bool other_count) {
  if (saved.program != want.program) {
    return "written by another build (" + shown(saved.program) + "), not by this one (" +
           want.program + ")";
  }
  if (saved.args != want.args) return "saved for other arguments (" + shown(saved.args) + ")";
  if (other_count) return "it holds another number of tables";
  if (saved.functions.size() != want.functions.size()) return "saved with other added functions";
  for (size_t i = 0; i < want.functions.size(); ++i) {
    const checkpoint_key::function& a = saved.functions[i];
    const checkpoint_key::function& b = want.functions[i];
    if (a == b) continue;
    if (a.name != b.name) return "saved with other added functions";
    return "the added function " + b.name + " is not the one it was saved with (then " +
           shown(a.what) + "; now " + b.what + ")";
  }
  return "";
}

}  // namespace

load_result load_checkpoint(const std::string& path, const checkpoint_key& want, checkpoint* c,
                            slot_table* tables, int n, std::string* reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  bool other_count = false;
  get_body(in, c, tables, n, &other_count);
  const uint32_t computed = in.checksum();
  const uint32_t stored = in.get32();
  close(fd);
  if (!in.problem().empty()) return refuse(in.problem(), reason);
  if (in.left() != 0 || stored != computed) {
    return refuse("checksum mismatch (the file is corrupted)", reason);
  }
  if (const std::string why = mismatch(*c, want, other_count); !why.empty()) {
    return refuse(why, reason);
  }
  if (!plausible(*c)) return refuse("its counters or last tour make no sense", reason);
  return load_result::loaded;
}

}  // namespace hoppath
