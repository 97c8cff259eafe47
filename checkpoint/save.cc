#include "checkpoint/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/pool.h"
#include "checkpoint/lock.h"
#include "checkpoint/plan.h"
#include "checkpoint/temp.h"

namespace hoppath {
namespace {

// What the workers share while they write.
struct writing {
  explicit writing(saved_bytes* counted) : written(counted != nullptr ? counted->written : own) {}

  int fd;
  std::vector<piece>* pieces;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> own{0};    // the bytes of this save, where it shares no count
  std::atomic<uint64_t>& written;  // while the test-only kill is set
  std::atomic<int> error{0};
  uint64_t kill_at = 0;
  int kill_signal = SIGKILL;
};

void write_at(writing& w, const uint8_t* p, size_t n, uint64_t at) {
  const uint64_t before = w.kill_at == 0 ? 0 : w.written.fetch_add(n);
  if (w.kill_at != 0 && before + n >= w.kill_at) {
    n = w.kill_at > before ? w.kill_at - before : 0;
    while (n != 0) {
      const ssize_t r = pwrite(w.fd, p, n, static_cast<off_t>(at));
      if (r <= 0) break;
      p += r;
      at += static_cast<uint64_t>(r);
      n -= static_cast<size_t>(r);
    }
    raise(w.kill_signal);
    // A signal that ends the process in its own time: nothing more is written meanwhile.
    for (;;) pause();
  }
  while (n != 0 && w.error.load() == 0) {
    const ssize_t r = pwrite(w.fd, p, n, static_cast<off_t>(at));
    if (r > 0) {
      p += r;
      at += static_cast<uint64_t>(r);
      n -= static_cast<size_t>(r);
    } else if (r == 0) {
      w.error.store(EIO);
    } else if (errno != EINTR) {
      int none = 0;
      w.error.compare_exchange_strong(none, errno);
    }
  }
}

void checksum_pieces(int, int, const void* arg) {
  writing& w = *static_cast<writing*>(const_cast<void*>(arg));
  std::vector<piece>& pieces = *w.pieces;
  for (size_t i; (i = w.next.fetch_add(1)) < pieces.size();) {
    piece& p = pieces[i];
    p.crc = static_cast<uint32_t>(crc32_z(0, p.bytes, p.size));
  }
}

// Writes the planned file and its checksum, which goes in *crc; returns 0 or the errno of the
// failure.
int write_all(int fd, file_plan& s, job_pool* workers, saved_bytes* counted, uint32_t* crc_out) {
  writing w(counted);
  w.fd = fd;
  w.pieces = &s.pieces();
  const char* at = std::getenv(kSaveKillAtVariable);
  if (at != nullptr) w.kill_at = std::strtoull(at, nullptr, 10);
  if (const char* sig = std::getenv(kSaveKillSignalVariable)) w.kill_signal = std::atoi(sig);
  // Writes to one file wait for one another in the kernel, so one thread writes, in file
  // order, while the pool's workers checksum beside it.
  const bool shared = workers != nullptr && workers->size() != 0;
  if (shared) {
    workers->post(checksum_pieces, &w);
  } else {
    checksum_pieces(0, 1, &w);
  }
  for (const piece& p : s.pieces()) write_at(w, p.bytes, p.size, p.offset);
  if (shared) workers->wait();
  if (w.error.load() != 0) return w.error.load();
  uLong crc = crc32_z(0, nullptr, 0);
  for (const piece& p : s.pieces()) crc = crc32_combine(crc, p.crc, static_cast<z_off_t>(p.size));
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(crc >> (8 * i));
  write_at(w, b, 4, s.size());
  *crc_out = static_cast<uint32_t>(crc);
  return w.error.load();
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

bool write_planned(const std::string& given, file_plan& s, written_checkpoint* w,
                   std::string* error) {
  no_sigxfsz guard;
  const std::string path = followed(given);
  std::string temp;
  const int fd = create_temp(path, &temp);
  if (fd < 0) return fail("cannot create " + temp, errno, error);
  s.close_small();
  uint32_t crc = 0;
  const int err = write_all(fd, s, w->workers, w->counted, &crc);
  if (err != 0) {
    close(fd);
    remove_temp(temp);
    return fail("cannot write " + temp, err, error);
  }
  w->fd = fd;
  w->path = path;
  w->temp = temp;
  w->size = s.size() + 4;
  w->checksum = crc;
  return true;
}

bool write_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                      written_checkpoint* w, std::string* error) {
  file_plan s;
  plan_file(s, kCheckpointMagic, kCheckpointVersion,
            [&](file_plan& body) { plan_checkpoint(body, c, tables, n); });
  return write_planned(path, s, w, error);
}

commit_result commit_checkpoint(written_checkpoint& w, std::string* error) {
  int err = 0;
  std::string what;
  // The locked checkpoint's lock goes to its new file before the rename gives it the name.
  const int kept = is_locked_file(w.path) ? lock_new_file(w.fd) : -1;
  if (fsync(w.fd) != 0) {
    err = errno;
    what = "cannot flush " + w.temp + " to the disk";
  }
  if (close(w.fd) != 0 && err == 0) {
    err = errno;
    what = "cannot write " + w.temp;
  }
  w.fd = -1;
  if (err == 0 && rename(w.temp.c_str(), w.path.c_str()) != 0) {
    err = errno;
    what = "cannot rename " + w.temp + " to " + w.path;
  }
  if (err != 0) {
    remove_temp(w.temp);
    fail(what, err, error);
    if (kept >= 0) close(kept);
    return commit_result::failed;
  }
  if (kept >= 0) hand_lock_to(kept);
  forget_pending();
  // The rename reaches the disk only with its folder. The new checkpoint is in place either
  // way: a failure here is not a failed save, but one a power loss may undo.
  const std::string folder = folder_of(w.path);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    fail("cannot open its folder " + folder, errno, error);
    return commit_result::in_place_unflushed;
  }
  const bool synced = fsync(dir) == 0;
  err = errno;
  close(dir);
  if (!synced) {
    fail("cannot flush its folder " + folder + " to the disk", err, error);
    return commit_result::in_place_unflushed;
  }
  return commit_result::done;
}

bool save_checkpoint(const std::string& path, const checkpoint& c, const slot_table* tables, int n,
                     std::string* error) {
  written_checkpoint w;
  return write_checkpoint(path, c, tables, n, &w, error) &&
         commit_checkpoint(w, error) == commit_result::done;
}

bool checkpoint_writable(const std::string& path, std::string* error) {
  std::string temp;
  const int fd = create_temp(followed(path), &temp);
  if (fd < 0) return fail("cannot create " + temp, errno, error);
  close(fd);
  remove_temp(temp);
  return true;
}

}  // namespace hoppath
