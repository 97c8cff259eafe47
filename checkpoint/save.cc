#include "checkpoint/save.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hoppath {
namespace {

std::string temp_path(const std::string& path) {
  return path + ".tmp";
}

// O_NOFOLLOW: a link planted at the temporary name is not followed to some other file.
int create_temp(const std::string& path) {
  return open(temp_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Everything that goes into the file passes here: the checksum sees exactly the file's bytes.
class sink {
 public:
  explicit sink(int fd) : fd_(fd), crc_(crc32_z(0, nullptr, 0)) {
    const char* at = std::getenv(kSaveKillAtVariable);
    if (at != nullptr) kill_at_ = std::strtoull(at, nullptr, 10);
  }

  void put(const void* p, size_t n) {
    crc_ = crc32_z(crc_, static_cast<const Bytef*>(p), n);
    if (used_ + n > sizeof buffer_) flush();
    if (n >= sizeof buffer_) {
      raw(static_cast<const char*>(p), n);
    } else {
      std::memcpy(buffer_ + used_, p, n);
      used_ += n;
    }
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
  // The checksum of everything put so far, itself outside it.
  void put_checksum() {
    const uint32_t crc = static_cast<uint32_t>(crc_);
    put32(crc);
  }

  void flush() {
    raw(buffer_, used_);
    used_ = 0;
  }
  int error() const { return error_; }

 private:
  void raw(const char* p, size_t n) {
    if (error_ != 0) return;
    if (kill_at_ != 0 && written_ + n >= kill_at_) {
      raw_write(p, kill_at_ - written_);
      raise(SIGKILL);
    }
    raw_write(p, n);
  }
  void raw_write(const char* p, size_t n) {
    while (n != 0 && error_ == 0) {
      const ssize_t w = write(fd_, p, n);
      if (w > 0) {
        p += w;
        n -= static_cast<size_t>(w);
        written_ += static_cast<uint64_t>(w);
      } else if (w < 0 && errno != EINTR) {
        error_ = errno;
      } else if (w == 0) {
        error_ = EIO;
      }
    }
  }

  int fd_;
  uLong crc_;
  uint64_t kill_at_ = 0;
  uint64_t written_ = 0;
  int error_ = 0;
  size_t used_ = 0;
  char buffer_[1 << 16];
};

void put_all(sink& s, const checkpoint& c, const slot_table* tables, int n) {
  s.put(kCheckpointMagic, sizeof kCheckpointMagic);
  s.put32(kCheckpointVersion);
  s.put64(checkpoint_size(c, tables, n));
  s.put32(static_cast<uint32_t>(c.args.size()));
  s.put(c.args.data(), c.args.size());
  s.put64(c.tours);
  s.put64(c.derivatives);
  for (int i = 0; i < 64; ++i) s.put8(static_cast<uint8_t>(c.last_tour[i]));
  s.put32(static_cast<uint32_t>(n));
  for (int f = 0; f < n; ++f) {
    const slot_table& t = tables[f];
    s.put8(t.packed ? 1 : 0);
    s.put32(t.free_slots);
    s.put32(t.max_collisions);
    s.put32(t.slots_at_max);
    if (t.packed) s.put(t.carried, kBuckets);
    for_each_part(t, [&](const uint8_t* p, size_t bytes) { s.put(p, bytes); });
  }
  s.put64(c.output.size());
  s.put(c.output.data(), c.output.size());
  s.put_checksum();
  s.flush();
}

bool fail(const std::string& what, int err, std::string* error) {
  *error = what + ": " + std::strerror(err);
  return false;
}

// A file over RLIMIT_FSIZE would otherwise end the process by SIGXFSZ; a save that does not
// fit is to fail with EFBIG and leave the run going.
class no_sigxfsz {
 public:
  no_sigxfsz() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_);
  }
  ~no_sigxfsz() { sigaction(SIGXFSZ, &old_, nullptr); }

 private:
  struct sigaction old_;
};

}  // namespace

bool save_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                     std::string* error) {
  no_sigxfsz guard;
  const std::string temp = temp_path(path);
  const int fd = create_temp(path);
  if (fd < 0) return fail("cannot create " + temp, errno, error);
  sink s(fd);
  put_all(s, c, tables, n);
  int err = s.error();
  std::string what = "cannot write " + temp;
  if (err == 0 && fsync(fd) != 0) {
    err = errno;
    what = "cannot flush " + temp + " to the disk";
  }
  if (close(fd) != 0 && err == 0) {
    err = errno;
    what = "cannot write " + temp;
  }
  if (err == 0 && rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    what = "cannot rename " + temp + " to " + path;
  }
  if (err != 0) {
    unlink(temp.c_str());
    return fail(what, err, error);
  }
  // The rename reaches the disk only with its folder.
  const std::string folder = folder_of(path);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("cannot open folder " + folder, errno, error);
  const bool synced = fsync(dir) == 0;
  err = errno;
  close(dir);
  if (!synced) return fail("cannot flush folder " + folder + " to the disk", err, error);
  return true;
}

bool checkpoint_writable(const std::string& path, std::string* error) {
  const int fd = create_temp(path);
  if (fd < 0) return fail("cannot create " + temp_path(path), errno, error);
  close(fd);
  unlink(temp_path(path).c_str());
  return true;
}

}  // namespace hoppath
