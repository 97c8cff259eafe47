// The CPU quota of a control group, read from a hierarchy built in a temporary folder.
#include "base/cpu_quota.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace hoppath {
namespace {

// The quota is divided by its period and rounded up, so 150000 over 100000 is 1.5 and gives 2,
// while 50000 gives 1. A result of 0 means no limit, and "max", a negative quota, empty or
// malformed text and a zero or absent period all lead to it.
TEST(CpuQuota, CpuMaxText) {
  const std::pair<const char*, int> cases[] = {{"max 100000", 0},
                                               {"200000 100000", 2},
                                               {"150000 100000", 2},
                                               {"50000 100000", 1},
                                               {"100000 100000", 1},
                                               {"-1 100000", 0},
                                               {"", 0},
                                               {"12ab 100000", 0},
                                               {"200000 0", 0},
                                               {"200000", 0}};
  for (const auto& [text, cpus] : cases) EXPECT_EQ(cpus_from_cpu_max(text), cpus) << text;
}

class Hierarchy : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("cpu_quota_test." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The seed can repeat between runs, so a folder left by an earlier run is cleared: a stale
    // cpu.max would change the limit.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& file, const std::string& text) {
    const std::filesystem::path p = root_ / file;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so limit() reads finished text; a
    // second write to a file replaces the first.
    std::ofstream(p) << text << "\n";
  }
  int limit() { return cgroup_cpu_limit(root_.string(), (root_ / "self").string()); }
  std::filesystem::path root_;
};

TEST_F(Hierarchy, UnifiedTakesTheTightestAncestor) {
  write("self", "0::/a/b");
  write("a/cpu.max", "300000 100000");
  // A group without a quota of its own still falls under its parent's: 300000 over 100000 gives 3.
  write("a/b/cpu.max", "max 100000");
  EXPECT_EQ(limit(), 3);
  write("cpu.max", "150000 100000");  // the root's own, tighter still
  EXPECT_EQ(limit(), 2);
}

TEST_F(Hierarchy, OlderHierarchyQuota) {
  // The cpu controller is found inside the list "cpu,cpuacct", and its path /x leads to the quota:
  // 250000 over 100000 is 2.5, rounded up to 3.
  write("self", "5:memory:/m\n4:cpu,cpuacct:/x\n0::/");
  write("cpu/x/cpu.cfs_quota_us", "250000");
  write("cpu/x/cpu.cfs_period_us", "100000");
  EXPECT_EQ(limit(), 3);
  write("cpu/x/cpu.cfs_quota_us", "-1");  // no quota
  EXPECT_EQ(limit(), 0);
}

TEST_F(Hierarchy, NoQuotaOrNoFiles) {
  write("self", "0::/a");
  EXPECT_EQ(limit(), 0);
  write("a/cpu.max", "max 100000");
  EXPECT_EQ(limit(), 0);
  EXPECT_EQ(cgroup_cpu_limit(root_.string(), (root_ / "missing").string()), 0);
}

}  // namespace
}  // namespace hoppath
