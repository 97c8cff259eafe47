#include "checkpoint/temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "checkpoint/random.h"

namespace hoppath {
namespace {

constexpr char kTempInfix[] = ".tmp.";
constexpr size_t kTempUnique = 6;  // random letters, as many as mkstemp's template has

// The temporary file being written or committed, at namespace scope because a signal's handler
// removes it: its name goes in the slot not in use, and only then is that slot published, so
// the handler never reads a name half written. Saves come one at a time, so two slots suffice.
struct pending_temp {
  char names[2][PATH_MAX] = {};
  std::atomic<int> in_use{-1};  // the slot of names that names it, or -1
  int last_slot = 1;
};
constinit pending_temp pending;

void note_pending(const std::string& temp) {
  const int slot = 1 - pending.last_slot;
  if (temp.size() >= PATH_MAX) return;
  std::memcpy(pending.names[slot], temp.c_str(), temp.size() + 1);
  pending.in_use.store(slot);
  pending.last_slot = slot;
}

}  // namespace

void forget_pending() {
  pending.in_use.store(-1);
}

// mkostemp would make the file 0600, and making it 0644 less the umask afterwards would need
// the umask, which a process reads only by setting it: a race with any other thread that
// creates a file. So the name is drawn as mkostemp draws it, six of its letters at random, and
// open makes the file with 0644, from which the kernel takes the umask itself.
int create_temp(const std::string& path, std::string* temp) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr uint64_t kCount = sizeof kLetters - 1;
  std::string name = path + kTempInfix + std::string(kTempUnique, 'X');
  int fd = -1;
  // As many names as mkostemp tries before it gives up with EEXIST.
  for (uint64_t tries = 0; tries < kCount * kCount * kCount && fd < 0; ++tries) {
    uint64_t word = random_word();
    for (size_t i = name.size() - kTempUnique; i < name.size(); ++i, word /= kCount) {
      name[i] = kLetters[word % kCount];
    }
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  *temp = name;
  if (fd < 0) {
    // The name to blame when the folder is not there or not writable: the pattern.
    temp->replace(temp->size() - kTempUnique, kTempUnique, "XXXXXX");
    return -1;
  }
  note_pending(name);
  return fd;
}

void remove_temp(const std::string& temp) {
  unlink(temp.c_str());
  forget_pending();
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string followed(const std::string& path) {
  std::string at = path;
  // As many links as the kernel follows in a path before it gives up with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) return at;
    target[n] = '\0';
    if (target[0] == '/') {
      at = target;
    } else {
      const size_t slash = at.rfind('/');
      at = slash == std::string::npos ? std::string(target) : at.substr(0, slash + 1) + target;
    }
  }
  return at;
}

bool is_checkpoint_temp(const std::string& path, const std::string& name) {
  const std::string prefix = base_of(path) + kTempInfix;
  if (name.size() != prefix.size() + kTempUnique || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char ch = name[i];
    const bool ok =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!ok) return false;
  }
  return true;
}

int remove_stale_temps(const std::string& path, bool (*in_use)(const std::string& file)) {
  const std::string folder = folder_of(path);
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!is_checkpoint_temp(path, e->d_name)) continue;
    const std::string file = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (in_use != nullptr && in_use(file)) continue;
    if (unlink(file.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

void remove_pending_temp() {
  const int slot = pending.in_use.load();
  if (slot >= 0) unlink(pending.names[slot]);
}

}  // namespace hoppath
