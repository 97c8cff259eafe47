#include "checkpoint/lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/signals.h"
#include "checkpoint/temp.h"

namespace hoppath {
namespace {

// What this process holds, at namespace scope because a signal's handler removes the lock file
// it names; the checkpoint's file and its descriptor change at each save, on the thread that
// commits it.
struct held_locks {
  char lock_file[PATH_MAX];  // empty for none
  int lock_fd = -1;
  std::string file;              // the checkpoint locked, where its links lead; set before saves
  std::atomic<int> file_fd{-1};  // a descriptor of it that holds its lock, or -1
  bool registered = false;       // on_signal, with the ending signals
};
held_locks held;

void on_signal() {
  if (held.lock_file[0] != '\0') unlink(held.lock_file);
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

// The process that holds a flock on the file open as fd, as the kernel lists it in
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 4242 fd:00:1234 0 EOF"), or 0. Only this machine's
// locks are listed.
long flock_holder(int fd) {
  struct stat st;
  FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr || fstat(fd, &st) != 0) {
    if (locks != nullptr) std::fclose(locks);
    return 0;
  }
  long found = 0;
  char line[256];
  while (found == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16];
    long pid = 0;
    unsigned major_id = 0, minor_id = 0;
    unsigned long inode = 0;
    // Waiters are listed after their holder, marked "->"; the %d leaves them out.
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major_id, &minor_id,
                    &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major_id == major(st.st_dev) &&
        minor_id == minor(st.st_dev) && inode == st.st_ino && pid != getpid()) {
      found = pid;
    }
  }
  std::fclose(locks);
  return found;
}

std::string named(long pid) {
  return pid > 0 ? "process " + std::to_string(pid) : "another process";
}

bool locked_by_another(const std::string& file) {
  const int fd = open(lock_path(file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return busy;
}

// Takes FILE.lock. A run that ends removes its lock file while it still holds it; one that
// opened the file before that and locks it after holds a file no longer there. So the lock
// counts only when the name still leads to the file locked.
lock_result lock_name(const std::string& name, std::string* error) {
  for (;;) {
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      *error = "cannot create " + name + ": " + std::strerror(errno);
      return lock_result::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        *error = named(holder(fd));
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
    std::memcpy(held.lock_file, name.c_str(), name.size() + 1);
    held.lock_fd = fd;
    return lock_result::taken;
  }
}

// Takes the lock of the checkpoint's file, where there is one: busy where another run holds
// it. A file it cannot open, or whose file system has no flocks, is left to FILE.lock alone
// (and to the load, which says what is wrong with it).
lock_result lock_file(const std::string& file, std::string* error) {
  for (;;) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return lock_result::taken;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return lock_result::taken;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int err = errno;
    if (!same_file(fd, file)) {
      // A save put another file in its place meanwhile: that one is the checkpoint.
      close(fd);
      continue;
    }
    if (!locked) {
      if (err == EWOULDBLOCK) *error = named(flock_holder(fd));
      close(fd);
      return err == EWOULDBLOCK ? lock_result::busy : lock_result::taken;
    }
    held.file_fd.store(fd);
    return lock_result::taken;
  }
}

}  // namespace

std::string lock_path(const std::string& path) {
  return followed(path) + ".lock";
}

lock_result lock_checkpoint(const std::string& path, std::string* error) {
  const std::string file = followed(path);
  const std::string name = file + ".lock";
  if (name.size() >= PATH_MAX) {
    *error = "cannot create " + name + ": " + std::strerror(ENAMETOOLONG);
    return lock_result::failed;
  }
  if (const lock_result r = lock_name(name, error); r != lock_result::taken) return r;
  if (lock_file(file, error) == lock_result::busy) {
    unlock_checkpoint();
    return lock_result::busy;
  }
  held.file = file;
  if (!held.registered) on_signal_exit(on_signal);
  held.registered = true;
  remove_stale_temps(file, locked_by_another);
  return lock_result::taken;
}

void unlock_checkpoint() {
  if (held.lock_file[0] == '\0') return;
  unlink(held.lock_file);
  held.lock_file[0] = '\0';
  close(held.lock_fd);
  held.lock_fd = -1;
  if (const int fd = held.file_fd.exchange(-1); fd >= 0) close(fd);
  held.file.clear();
}

bool is_locked_file(const std::string& file) {
  return !held.file.empty() && file == held.file;
}

int lock_new_file(int fd) {
  const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return -1;
  if (flock(kept, LOCK_EX | LOCK_NB) != 0) {
    close(kept);
    return -1;
  }
  return kept;
}

void hand_lock_to(int fd) {
  if (const int old = held.file_fd.exchange(fd); old >= 0) close(old);
}

}  // namespace hoppath
