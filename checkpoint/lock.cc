#include "checkpoint/lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/signals.h"
#include "checkpoint/save.h"

namespace hoppath {
namespace {

char held[PATH_MAX];  // the lock file this process holds; empty for none
int held_fd = -1;

void on_signal() {
  if (held[0] != '\0') unlink(held);
  remove_pending_temp();
}

bool same_file(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The process id the holder wrote into the lock file, or 0.
long holder(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  return n > 0 ? std::strtol(buf, nullptr, 10) : 0;
}

bool locked_by_another(const std::string& file) {
  const int fd = open(lock_path(file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return busy;
}

}  // namespace

std::string lock_path(const std::string& path) {
  return path + ".lock";
}

lock_result lock_checkpoint(const std::string& path, std::string* error) {
  const std::string name = lock_path(path);
  if (name.size() >= PATH_MAX) {
    *error = "cannot create " + name + ": " + std::strerror(ENAMETOOLONG);
    return lock_result::failed;
  }
  // A run that ends removes its lock file while it still holds it; one that opened the file
  // before that and locks it after holds a file no longer there. So the lock counts only
  // when the name still leads to the file locked.
  for (;;) {
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      *error = "cannot create " + name + ": " + std::strerror(errno);
      return lock_result::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        const long pid = holder(fd);
        *error = pid > 0 ? "process " + std::to_string(pid) : "another process";
      } else {
        *error = "cannot lock " + name + ": " + std::strerror(err);
      }
      close(fd);
      return err == EWOULDBLOCK ? lock_result::busy : lock_result::failed;
    }
    if (!same_file(fd, name)) {
      close(fd);
      continue;
    }
    char pid[32];
    const int n = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
    // The process id names the holder in another run's refusal; the lock works without it.
    const bool noted = ftruncate(fd, 0) == 0 && pwrite(fd, pid, static_cast<size_t>(n), 0) == n;
    static_cast<void>(noted);
    std::memcpy(held, name.c_str(), name.size() + 1);
    held_fd = fd;
    break;
  }
  static bool handled = false;
  if (!handled) on_signal_exit(on_signal);
  handled = true;
  remove_stale_temps(path, locked_by_another);
  return lock_result::taken;
}

void unlock_checkpoint() {
  if (held[0] == '\0') return;
  unlink(held);
  held[0] = '\0';
}

}  // namespace hoppath
