/*
 * Turns the CPU quotas of a process's control groups into a whole number of processors. For each
 * usable line of the cgroup file, tightest climbs from the group's directory to the root, and
 * cpus_from_cpu_max parses what first_line reads at each level. The smallest positive result wins.
 * Zero means no limit throughout, so a missing file constrains nothing.
 */
#include "base/cpu_quota.h"

#include <fstream>
#include <sstream>

namespace hoppath {
namespace {

std::string first_line(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// The limit on `path` and every ancestor of it, by `limit_at(directory)`.
template <typename F>
int tightest(std::string path, F limit_at) {
  int limit = 0;
  while (true) {
    // The root becomes an empty string so that the joined file name gets no double slash.
    const int n = limit_at(path == "/" ? std::string() : path);
    if (n > 0 && (limit == 0 || n < limit)) limit = n;
    if (path == "/" || path.empty()) return limit;
    // The path must hold a slash, which the caller checks: without one, substr would return it
    // unchanged and the loop would not end. "/a/b" leads to "/a", then "/".
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool names_cpu(const std::string& controllers) {
  std::istringstream in(controllers);
  std::string c;
  while (std::getline(in, c, ',')) {
    // Whole names are compared, so "cpuset" does not count as "cpu".
    if (c == "cpu") return true;
  }
  return false;
}

}  // namespace

int cpus_from_cpu_max(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return 0;
  long long q = 0;
  try {
    size_t used = 0;
    q = std::stoll(quota, &used);
    if (used != quota.size()) return 0;
  } catch (...) {
    return 0;
  }
  if (q <= 0) return 0;
  // A quota of 150000 with a period of 100000 gives 249999 / 100000 = 2.
  return static_cast<int>((q + period - 1) / period);
}

int cgroup_cpu_limit(const std::string& root, const std::string& self_cgroup) {
  std::ifstream groups(self_cgroup);
  std::string line;
  int limit = 0;
  auto take = [&limit](int n) {
    if (n > 0 && (limit == 0 || n < limit)) limit = n;
  };
  // Lines are "ID:CONTROLLERS:PATH": "0::PATH" in the unified hierarchy (cpu.max), or a
  // controller list with "cpu" in the older one (cpu.cfs_quota_us, -1 for none).
  while (std::getline(groups, line)) {
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    // Only the first two colons split the line, so the path may contain more.
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (path.empty() || path[0] != '/') continue;
    if (controllers.empty()) {
      take(tightest(path, [&](const std::string& dir) {
        return cpus_from_cpu_max(first_line(root + dir + "/cpu.max"));
      }));
    } else if (names_cpu(controllers)) {
      for (const char* mount : {"/cpu", "/cpu,cpuacct"}) {
        take(tightest(path, [&](const std::string& dir) {
          const std::string d = root + mount + dir;
          return cpus_from_cpu_max(first_line(d + "/cpu.cfs_quota_us") + " " +
                                   first_line(d + "/cpu.cfs_period_us"));
        }));
      }
    }
  }
  return limit;
}

}  // namespace hoppath
