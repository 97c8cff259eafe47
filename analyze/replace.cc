#include "analyze/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hoppath {

namespace {

// The temporary file being written, at namespace scope because the signal handler removes it:
// it may only read the path once `armed` says it is whole.
struct pending_temp {
  char path[PATH_MAX + 1];
  volatile sig_atomic_t armed = 0;
  bool installed = false;  // remove_and_die, on the signals that end the program
};
pending_temp pending;

void remove_and_die(int sig) {
  if (pending.armed) unlink(pending.path);
  signal(sig, SIG_DFL);
  raise(sig);
}

void arm(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pending.path, path.c_str(), path.size() + 1);
  pending.armed = 1;
  if (pending.installed) return;
  pending.installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old;
    // A signal the caller ignores stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act = {};
    act.sa_handler = remove_and_die;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// An SVG document may open with a byte-order mark, blanks, an XML declaration or <svg.
bool holds_other_than_svg(int fd) {
  char buf[64];
  // pread leaves the file offset alone. An empty or unreadable file counts as free to replace.
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  std::string head(buf, static_cast<size_t>(n));
  if (head.starts_with("\xEF\xBB\xBF")) head.erase(0, 3);
  // With nothing but blanks, the search gives npos and the erase empties head, which is then
  // accepted.
  head.erase(0, head.find_first_not_of(" \t\r\n"));
  return !head.empty() && !head.starts_with("<?xml") && !head.starts_with("<svg") &&
         !head.starts_with("<!--");
}

// Reads errno, so it has to run before discard(), whose close and unlink may change it.
std::string reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool replacement::open(const std::string& target, const struct stat* input, std::string* why,
                       int* status) {
  discard();
  *status = 2;
  path_ = target;
  struct stat st;
  // stat follows links, so a link to the input file is caught by its device and inode.
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (input != nullptr && st.st_dev == input->st_dev && st.st_ino == input->st_ino) {
      *why = "it is the input file";
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      *why = "it is a directory";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = "it is not a regular file";
      return false;
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    const bool other = fd >= 0 && holds_other_than_svg(fd);
    if (fd >= 0) close(fd);
    if (other) {
      *why = "it holds something other than an SVG document";
      return false;
    }
    // Through a link, the file it names is replaced, and the link stays.
    char* real = realpath(target.c_str(), nullptr);
    if (real != nullptr) {
      path_ = real;
      std::free(real);
    }
  }
  *status = 1;
  // rename needs write permission on the directory only, so without this check a read-only file
  // would be replaced.
  if (exists && access(path_.c_str(), W_OK) != 0) {
    *why = reason("it cannot be written");
    return false;
  }
  // "out/plot.svg" gives "out/.plot.svg.XXXXXX". Staying in the same directory keeps the rename
  // within one file system.
  const size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  fd_ = mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *why = reason("no file can be made beside it");
    return false;
  }
  temp_ = temp;
  arm(temp_);
  // The new file gets the old one's permissions, or those a new file would get.
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, hence the second call. A mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0) {
    *why = reason("cannot set the permissions of the file beside it");
    discard();
    return false;
  }
  return true;
}

bool replacement::commit(const std::string& text, std::string* why) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = reason("write");
      discard();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd_) != 0) {
    *why = reason("fsync");
    discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    *why = reason("close");
    discard();
    return false;
  }
  if (rename(temp_.c_str(), path_.c_str()) != 0) {
    *why = reason("rename");
    discard();
    return false;
  }
  pending.armed = 0;
  temp_.clear();
  return true;
}

void replacement::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temp_.empty()) return;
  pending.armed = 0;
  unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace hoppath
