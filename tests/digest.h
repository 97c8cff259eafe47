// What a file holds, in short, for tests that check a file was left as it was.
#ifndef HOPPATH_TESTS_DIGEST_H_
#define HOPPATH_TESTS_DIGEST_H_

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

namespace hoppath::testing {

// The file's size and zlib's crc32 of it, as "SIZE/CRC", or "none" if it cannot be opened.
inline std::string digest(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "none";
  static char buf[1 << 20];
  uLong crc = crc32_z(0, nullptr, 0);
  size_t size = 0;
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0; size += static_cast<size_t>(n)) {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buf), static_cast<size_t>(n));
  }
  close(fd);
  return std::to_string(size) + "/" + std::to_string(crc);
}

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_DIGEST_H_
