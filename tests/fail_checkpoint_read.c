/* Preloaded into hoppath by a test: reading a file whose name ends in ".eio" fails with EIO, as
   on a disk that cannot read it back; every other read goes to the kernel. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

ssize_t read(int fd, void* buf, size_t n) {
  char link[64], name[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t len = readlink(link, name, sizeof name - 1);
  if (len > 4 && memcmp(name + len - 4, ".eio", 4) == 0) {
    errno = EIO;
    return -1;
  }
  return (ssize_t)syscall(SYS_read, fd, buf, n);
}
