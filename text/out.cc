#include "text/out.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hoppath {
namespace {

// A report block is five lines of about 140 bytes; the first-tour block about 8.5 KiB.
char buffer[1 << 16];
void (*before)() = nullptr;  // erases a progress line on a shared terminal

[[noreturn]] void fail(int err) {
  if (before != nullptr) before();
  std::fprintf(stderr, "hoppath: cannot write standard output: %s\n", std::strerror(err));
  std::fflush(stderr);
  _exit(kWriteFailedStatus);
}

}  // namespace

void out_init() {
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void out_before(void (*hook)()) {
  before = hook;
}

void out(const char* format, ...) {
  if (before != nullptr) before();
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(stdout, format, args);
  va_end(args);
  if (n < 0 || std::ferror(stdout)) fail(errno);
}

void out_flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(errno != 0 ? errno : EIO);
}

void out_exit(int status) {
  out_flush();
  std::exit(status);
}

}  // namespace hoppath
