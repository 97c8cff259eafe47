/*
 * Draws a word from the kernel, or else mixes one from clock and process id.
 */
#include "checkpoint/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace hoppath {

uint64_t random_word() {
  uint64_t word = 0;
  ssize_t got;
  while ((got = getrandom(&word, sizeof word, 0)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof word)) return word;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds stay below 2^30, clear of the process id's bits from 40 up.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000007u ^ static_cast<uint64_t>(ts.tv_nsec) ^
         static_cast<uint64_t>(getpid()) << 40;
}

}  // namespace hoppath
