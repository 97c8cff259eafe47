// The CPU quota of the process's control group, so that a container limited to two CPUs on
// a large host does not start a thread for every processor it can see.
#ifndef HOPPATH_BASE_CPU_QUOTA_H_
#define HOPPATH_BASE_CPU_QUOTA_H_

#include <string>

namespace hoppath {

// The processors a cpu.max text ("QUOTA PERIOD", or "max PERIOD" for none) allows, rounded
// up; 0 when it sets no limit or cannot be read.
int cpus_from_cpu_max(const std::string& text);

// The tightest cpu.max limit on the group named in `self_cgroup` (a /proc/PID/cgroup file of
// the unified hierarchy, "0::/path") and its ancestors under the hierarchy mounted at `root`;
// 0 when none applies.
int cgroup_cpu_limit(const std::string& root, const std::string& self_cgroup);

}  // namespace hoppath

#endif  // HOPPATH_BASE_CPU_QUOTA_H_
