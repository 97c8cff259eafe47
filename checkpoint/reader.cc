/*
 * Opens a saved file, reads its fields in order and tells whether its bytes are whole. open_saved
 * checks the header and hands over a source; the caller takes the fields and ends with sealed().
 * Byte count, running crc and first problem are shared by all the readers: once a problem is set,
 * get reads nothing and the number readers give 0, so several fields may be read before problem()
 * is looked at. Lengths that size memory are the exception and are held to left() first.
 */
#include "checkpoint/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace hoppath {

// Takes over fd, which the destructor closes. crc32_z with a null buffer gives the crc's starting
// value.
source::source(int fd, uint64_t length) : fd_(fd), length_(length), crc_(crc32_z(0, nullptr, 0)) {}

source::~source() {
  close(fd_);
}

bool source::get(void* p, size_t n) {
  if (!problem_.empty()) return false;
  // read_ never passes length_, so this difference cannot wrap, as read_ + n could for a huge n.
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
      // The file ends before the length given at opening, as when it was cut since.
      problem_ = "truncated";
      return false;
    } else if (errno != EINTR) {
      problem_ = std::string("cannot read it: ") + std::strerror(errno);
      return false;
    }
  }
  // Count and crc move only once all n bytes are in.
  crc_ = crc32_z(crc_, static_cast<const Bytef*>(p), n);
  read_ += n;
  return true;
}

bool source::get_table(slot_table& t, table_fields what, int lo, int hi) {
  if (get8() != (t.packed ? 1 : 0)) {
    set_problem("its tables are laid out for the other engine");
    return false;
  }
  if (what.figures) {
    t.free_slots = get32();
    t.max_collisions = get32();
    t.slots_at_max = get32();
  }
  if (!what.counters) return problem_.empty();
  if (t.packed) {
    get(t.carried + lo, static_cast<size_t>(hi - lo));
    for (int b = lo; b < hi; ++b) {
      if (t.carried[b] > kCarriedToTop) {
        // A mark says where the parts are: one no save writes cannot be followed.
        set_problem(std::string("checksum mismatch ") + kCorrupted);
        return false;
      }
    }
  }
  for_each_part(t, lo, hi, [&](uint8_t* p, size_t bytes) { get(p, bytes); });
  return problem_.empty();
}

uint8_t source::get8() {
  uint8_t v = 0;
  get(&v, 1);
  return v;
}

uint32_t source::get32() {
  uint8_t b[4] = {};
  get(b, 4);
  uint32_t v = 0;
  // Lowest byte first, whatever the machine's own order: bytes 1, 2, 0, 0 give 513.
  for (int i = 0; i < 4; ++i) v |= uint32_t{b[i]} << (8 * i);
  return v;
}

uint64_t source::get64() {
  uint8_t b[8] = {};
  get(b, 8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
  return v;
}

bool source::get_text(std::string* text) {
  const uint32_t size = get32();
  if (size > left()) {
    set_problem(std::string("a length in it runs past its end ") + kCorrupted);
    return false;
  }
  text->resize(size);
  return get(text->data(), size);
}

void source::get_key(checkpoint_key* k) {
  // The count is a single byte, so it asks for 255 squares at most and needs no check against
  // left().
  k->start.resize(get8());
  for (int32_t& square : k->start) square = get8();
  k->target = get64();
  k->pairs = get8() != 0;
  if (!get_text(&k->program)) return;
  const uint32_t functions = get32();
  // Each takes 8 bytes at least.
  if (functions > left() / 8) {
    set_problem(std::string("a length in it runs past its end ") + kCorrupted);
    return;
  }
  k->functions.resize(functions);
  for (checkpoint_key::function& f : k->functions) {
    if (!get_text(&f.name) || !get_text(&f.what)) return;
  }
}

void source::skip(uint64_t n) {
  static char skipped[1 << 16];
  while (problem_.empty() && n != 0 && left() != 0) {
    // Goes through get so that the skipped bytes enter the crc: 150000 bytes take steps of 65536,
    // 65536 and 18928.
    const uint64_t step = std::min<uint64_t>({sizeof skipped, n, left()});
    get(skipped, step);
    n -= step;
  }
}

bool source::sealed() {
  // Taken before get32, which adds the stored checksum's own bytes to the crc.
  const uint32_t computed = checksum();
  const uint32_t stored = get32();
  if (!problem_.empty()) return false;
  if (left() != 0 || stored != computed) {
    set_problem(std::string("checksum mismatch ") + kCorrupted);
    return false;
  }
  return true;
}

// Judges by the wording: a message reworded in get or open_saved must still match here. A failed
// read or another layout does not count as damage.
bool is_damage(const std::string& problem) {
  return problem.starts_with("truncated") || problem.starts_with("longer than") ||
         problem.find(kCorrupted) != std::string::npos;
}

load_result open_saved(const std::string& path, const char (&magic)[8], uint32_t version,
                       const char* noun, std::unique_ptr<source>* in, std::string* reason) {
  // why is taken by value: it may be the problem of the source it closes.
  const auto refuse = [&](std::string why) {
    in->reset();
    *reason = std::move(why);
    return load_result::refused;
  };
  // Opened without waiting, since a FIFO would otherwise hold the open until a writer came;
  // reads of a regular file do not heed O_NONBLOCK.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // *reason is left as it was here; only a refusal sets it.
    if (errno == ENOENT) return load_result::missing;
    return refuse(std::string("cannot open it: ") + std::strerror(errno));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // No source owns fd yet, so it is closed by hand; from the reset below on, the source does it.
    close(fd);
    return refuse("not a regular file");
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  in->reset(new source(fd, size));
  source& s = **in;
  // A file that begins otherwise than one of this format is none, however short; one that
  // stops within the magic is the beginning of one.
  char head[sizeof magic] = {};
  // A file of 3 bytes is compared on those 3: the magic's first three make it truncated, others
  // make it not one of this format.
  const size_t got = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  s.get(head, got);
  if (!s.problem().empty()) return refuse(s.problem());
  const std::string not_one = std::string("not ") + noun;
  if (size == 0 || std::memcmp(head, magic, got) != 0) {
    return refuse(size == 0 ? not_one + " (the file is empty)" : not_one);
  }
  if (got < sizeof head) return refuse("truncated");
  const uint32_t saved_version = s.get32();
  const uint64_t length = s.get64();
  if (!s.problem().empty()) return refuse(s.problem());
  // Judged before the length, so a file of another version is refused for its version even if it
  // is cut short after the header.
  if (saved_version != version) {
    return refuse("format version " + std::to_string(saved_version) +
                  ", this program reads version " + std::to_string(version));
  }
  // The length counts the whole file, header and checksum included: 100 bytes on the disk under a
  // header that says 120 give "truncated: 100 bytes of 120".
  if (length != size) {
    return refuse(size < length
                      ? "truncated: " + std::to_string(size) + " bytes of " + std::to_string(length)
                      : "longer than the " + std::to_string(length) + " bytes it gives");
  }
  // The 20 header bytes are already in the crc, as sealed() needs.
  return load_result::loaded;
}

}  // namespace hoppath
