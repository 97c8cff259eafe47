#include "base/out.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hoppath {

void out_writer::fail(int err) {
  if (before_ != nullptr) before_();
  std::fprintf(stderr, "hoppath: cannot write standard output: %s\n", std::strerror(err));
  std::fflush(stderr);
  _exit(failed_status_);
}

// Where a block goes when it ends. stdio would take EAGAIN for a failure. A descriptor left
// non-blocking by whoever set up the pipe or terminal says so whenever its reader lags, and
// the run must then wait instead.
void out_writer::emit(const char* p, size_t n) {
  if (holding_) {
    held_.append(p, n);
    return;
  }
  const char* const from = p;
  const size_t size = n;
  while (n != 0) {
    const ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&fd, 1, -1) < 0 && errno != EINTR) fail(errno);
    } else if (w == 0 || errno != EINTR) {
      fail(w == 0 ? EIO : errno);
    }
  }
  if (record_ != nullptr) record_->append(from, size);
}

void out_writer::print(const char* format, ...) {
  if (before_ != nullptr) before_();
  va_list args;
  va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(buffer_ + used_, sizeof buffer_ - used_, format, args);
  va_end(args);
  if (n < 0) fail(errno);
  const size_t size = static_cast<size_t>(n);
  if (used_ + size < sizeof buffer_) {
    used_ += size;
  } else {
    // It did not fit after what is buffered: that goes first, then this piece on its own.
    flush();
    std::vector<char> piece(size + 1);
    std::vsnprintf(piece.data(), piece.size(), format, again);
    emit(piece.data(), size);
  }
  va_end(again);
}

void out_writer::write(const char* bytes, size_t n) {
  if (before_ != nullptr) before_();
  if (used_ + n < sizeof buffer_) {
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  } else {
    flush();
    emit(bytes, n);
  }
}

void out_writer::flush() {
  emit(buffer_, used_);
  used_ = 0;
}

std::string out_writer::take() {
  std::string taken;
  taken.swap(held_);
  taken.append(buffer_, used_);
  used_ = 0;
  return taken;
}

}  // namespace hoppath
