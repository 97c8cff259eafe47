#include "base/out.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hoppath {
namespace {

// The process's standard output, one for the whole program.
struct writer {
  // A report block is five lines of about 140 bytes; the first-tour block about 8.5 KiB.
  char buffer[1 << 16];
  size_t used = 0;
  int failed_status = 1;
  void (*before)() = nullptr;  // erases a progress line on a shared terminal
  bool holding = false;
  std::string held;
  std::string* record = nullptr;
};
writer stream;

[[noreturn]] void fail(int err) {
  if (stream.before != nullptr) stream.before();
  std::fprintf(stderr, "hoppath: cannot write standard output: %s\n", std::strerror(err));
  std::fflush(stderr);
  _exit(stream.failed_status);
}

// stdio would take EAGAIN for a failure. A descriptor left non-blocking by whoever set up
// the pipe or terminal says so whenever its reader lags, and the run must then wait instead.
void write_all(const char* p, size_t n) {
  while (n != 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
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
}

// Where a block goes when it ends.
void emit(const char* p, size_t n) {
  if (stream.holding) {
    stream.held.append(p, n);
    return;
  }
  write_all(p, n);
  if (stream.record != nullptr) stream.record->append(p, n);
}

}  // namespace

void out_init(int status) {
  stream.used = 0;
  stream.failed_status = status;
}

void out_before(void (*hook)()) {
  stream.before = hook;
}

void out(const char* format, ...) {
  if (stream.before != nullptr) stream.before();
  va_list args;
  va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int n =
      std::vsnprintf(stream.buffer + stream.used, sizeof stream.buffer - stream.used, format, args);
  va_end(args);
  if (n < 0) fail(errno);
  const size_t size = static_cast<size_t>(n);
  if (stream.used + size < sizeof stream.buffer) {
    stream.used += size;
  } else {
    // It did not fit after what is buffered: that goes first, then this piece on its own.
    out_flush();
    std::vector<char> piece(size + 1);
    std::vsnprintf(piece.data(), piece.size(), format, again);
    emit(piece.data(), size);
  }
  va_end(again);
}

void out_write(const char* bytes, size_t n) {
  if (stream.before != nullptr) stream.before();
  if (stream.used + n < sizeof stream.buffer) {
    std::memcpy(stream.buffer + stream.used, bytes, n);
    stream.used += n;
  } else {
    out_flush();
    emit(bytes, n);
  }
}

void out_flush() {
  emit(stream.buffer, stream.used);
  stream.used = 0;
}

void out_hold(bool on) {
  stream.holding = on;
}

std::string out_take() {
  std::string taken;
  taken.swap(stream.held);
  taken.append(stream.buffer, stream.used);
  stream.used = 0;
  return taken;
}

void out_record(std::string* copy) {
  stream.record = copy;
}

}  // namespace hoppath
