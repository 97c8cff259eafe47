/*
 * Builds the strings a resume compares to tell whether the same code is running. The program and
 * libraries are named by the build ID of the loaded object; the program's own file is read and
 * checksummed only when it has none.
 */
#include "checkpoint/identity.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/build_id.h"
#include "report/grouped.h"

namespace hoppath {
namespace {

// Reads from fd's current offset to the end; on failure errno is read's and the outputs stay
// unset.
bool checksum(int fd, uint32_t* crc, uint64_t* size) {
  static char buf[1 << 16];
  uLong c = crc32_z(0, nullptr, 0);
  uint64_t n = 0;
  for (;;) {
    const ssize_t r = read(fd, buf, sizeof buf);
    if (r == 0) break;
    if (r < 0) {
      // A signal interrupted the read before any byte came, so it is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    c = crc32_z(c, reinterpret_cast<const Bytef*>(buf), static_cast<size_t>(r));
    n += static_cast<uint64_t>(r);
  }
  *crc = static_cast<uint32_t>(c);
  *size = n;
  return true;
}

std::string described(uint32_t crc, uint64_t size) {
  char hex[16], buf[kGroupedSize];
  std::snprintf(hex, sizeof hex, "0x%08x", crc);
  return std::string("crc32 ") + hex + " of " + grouped_trimmed(size, buf) + " bytes";
}

}  // namespace

std::string program_identity() {
  std::string id = "hoppath " HOPPATH_VERSION;
  const loaded_object self = object_holding(reinterpret_cast<const void*>(&program_identity));
  if (!self.build_id.empty()) return id + ", build ID " + self.build_id;
  std::string what, error;
  if (file_identity("/proc/self/exe", &what, &error)) return id + ", program file " + what;
  return id + ", build unknown";
}

std::string library_identity(const void* code) {
  const loaded_object lib = object_holding(code);
  std::string file = lib.file;
  // Following links turns a name such as libxxhash.so.0 into the file carrying the full version;
  // if that fails, the loaded name stays.
  if (char* real = realpath(file.c_str(), nullptr)) {
    file = real;
    std::free(real);
  }
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  if (file.empty()) file = "built in";
  return file + ", build ID " + (lib.build_id.empty() ? "none" : lib.build_id);
}

bool file_identity(const std::string& path, std::string* what, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint32_t crc = 0;
  uint64_t size = 0;
  // A failed open skips the checksum, so errno still tells which call failed; it is saved before
  // close can change it.
  if (fd < 0 || !checksum(fd, &crc, &size)) {
    *error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  *what = described(crc, size);
  return true;
}

}  // namespace hoppath
