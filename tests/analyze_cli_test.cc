// Runs the hoppath-analyze binary itself: statuses, whole runs, live pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyze_fixture.h"

namespace analyze {
namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

Result Analyze(const std::string& args) {
  // ctest runs each test in its own process, maybe side by side.
  const std::string base = testing::TempDir() + "analyze_" + std::to_string(getpid());
  const std::string out = base + ".out", err = base + ".err";
  const std::string cmd =
      std::string(ANALYZE_BIN) + " " + args + " >" + out + " 2>" + err + " </dev/null";
  Result r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

TEST(Cli, ExitStatuses) {
  const std::string fixture = Write("analyze_ok.txt", Preamble() + BlockText(67108863, 24690213));
  struct Case {
    std::string args;
    int status;
    std::string in_out, in_err;
  };
  const Case cases[] = {
      {"--help", 0, "--csv", ""},
      {"--version", 0, "hoppath-analyze ", ""},
      {fixture, 0, "ranking", ""},
      {"--bogus " + fixture, 2, "", "--bogus"},
      {fixture + " " + fixture, 2, "", ""},
      {"--svg", 2, "", "--svg"},
      {"/nonexistent/run.txt", 1, "", "cannot open /nonexistent/run.txt"},
      {"--svg /nonexistent/plot.svg " + fixture, 1, "", "cannot write /nonexistent/plot.svg"},
  };
  for (const Case& c : cases) {
    const Result r = Analyze(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << c.args << "\n" << r.err;
  }
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

TEST(Cli, CsvForAWholeRun) {
  const uint64_t step = 67108863;
  std::string text = Preamble() + BlockText(step, 24690213);             // 1-76, 77-81
  text += "CRC32K1_8slice: KT_derivatives = 00,000,067,108,863; 000\n";  // 82: stray and cut
  text += BlockText(3 * step, 3300000);                                  // 83-87
  text += BlockText(4 * step, 1200000).substr(0, 400);                   // 88-89, ends mid-line 90
  const std::string path = Write("analyze_run.txt", text);

  const Result r = Analyze("--csv --svg " + testing::TempDir() + "analyze_run.svg " + path);
  EXPECT_EQ(r.status, 0);
  const std::string me = "hoppath-analyze: " + path;
  EXPECT_EQ(r.err, me + ":82: malformed report line; skipped\n" + me +
                       ":90: malformed report line; skipped\n" + me +
                       ":88: report block cut short after 2 of 5 lines, by the malformed line 90;"
                       " not counted\n");
  const std::vector<std::string> lines = Split(r.out, '\n');
  ASSERT_EQ(lines.size(), 1 + 2 * kFunctions);
  EXPECT_EQ(lines[0],
            "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
            "p_max_at_least,expected_at_max,verdict");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i], ',');
    ASSERT_EQ(f.size(), 11u) << lines[i];
    const int fn = static_cast<int>(i - 1) % kFunctions;
    const double n = (i <= kFunctions ? 1 : 3) * double(step);
    const double free = (i <= kFunctions ? 24690213 : 3300000) + 1000 * fn;
    EXPECT_EQ(f[0], i <= kFunctions ? "67108863" : "201326589");
    EXPECT_EQ(f[1], kFunctionNames[fn]);
    EXPECT_EQ(f[4], std::to_string(uint64_t(free)));
    // Against the Poisson limit, which is off by O(1/m) here.
    const double m = double(kSlots), lam = n / m;
    const double mean = m * std::exp(-lam);
    const double sd = std::sqrt(m * (std::exp(-lam) - (1 + lam) * std::exp(-2 * lam)));
    EXPECT_NEAR(std::stod(f[5]), mean, 1e-6 * mean);
    EXPECT_NEAR(std::stod(f[6]), sd, 1e-4 * sd);
    EXPECT_NEAR(std::stod(f[7]), (free - mean) / sd, 2e-3);
    const double z = std::stod(f[7]);
    EXPECT_EQ(f[10], z > 3    ? "worse than random"
                     : z < -3 ? "more even than random"
                              : "consistent with random");
  }
  const std::string svg = Slurp(testing::TempDir() + "analyze_run.svg");
  EXPECT_EQ(svg.substr(0, 5), "<?xml");
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// hoppath runs for hours: each block must come out while the input is
// still open, not when it ends.
TEST(Cli, TablesArriveWhileTheInputIsOpen) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    execl(ANALYZE_BIN, ANALYZE_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  const std::string block = Preamble() + BlockText(67108863, 24690213);
  ASSERT_EQ(write(to_child[1], block.data(), block.size()), ssize_t(block.size()));

  // Waits for the table; the deadline only keeps a broken build from hanging.
  std::string got;
  char buf[4096];
  while (got.find("ranking") == std::string::npos) {
    pollfd p{from_child[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = read(from_child[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  EXPECT_NE(got.find("CRC32C2_8slice"), std::string::npos) << got;
  EXPECT_NE(got.find("ranking"), std::string::npos) << got;

  close(to_child[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(from_child[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace analyze
