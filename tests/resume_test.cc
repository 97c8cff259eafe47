// Runs with --checkpoint, killed at many points and started again with the same command: the
// last run's standard output is the uninterrupted run's, byte for byte. The uninterrupted run
// is the program without --checkpoint, so the expectation owes nothing to the checkpoint code.
// Also: checkpoints refused at start, and saves that fail mid-run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/digest.h"
#include "tests/process.h"

namespace hoppath {
namespace {

using testing::Options;
using testing::Result;

constexpr int kStopped = 1;
constexpr int kRefused = 65;
constexpr int kUnwritable = 73;

std::string temp(const std::string& name) {
  return ::testing::TempDir() + "hoppath_resume_" + std::to_string(getpid()) + "_" + name;
}

uint64_t inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

using testing::digest;

// The tours a checkpoint holds, read where checkpoint/format.h puts them: after the 20 bytes
// of header and the arguments with their length.
std::string saved_tours(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "none";
  uint8_t b[8] = {};
  uint64_t v = 0;
  if (pread(fd, b, 4, 20) == 4) {
    const uint32_t args = b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
    if (pread(fd, b, 8, 24 + args) == 8) {
      for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
    }
  }
  close(fd);
  return std::to_string(v) + " tours";
}

// Report blocks in the output so far: five lines each, and only report lines end in "%".
int blocks(const std::string& out) {
  int lines = 0;
  for (size_t at = out.find("%\n"); at != std::string::npos; at = out.find("%\n", at + 1)) {
    ++lines;
  }
  return lines / 5;
}

std::vector<std::string> with_checkpoint(const std::string& file, const std::string& count,
                                         const char* every = "0") {
  return {"--checkpoint", file, "--every", every, "a8", count};
}

// The uninterrupted run, without checkpoints.
const std::string& plain(const std::string& count) {
  static std::map<std::string, std::string> runs;
  auto it = runs.find(count);
  if (it == runs.end()) {
    const Result r = testing::run(HOPPATH_BINARY, {"a8", count});
    EXPECT_EQ(r.status, kStopped);
    it = runs.emplace(count, r.out).first;
  }
  return it->second;
}

// How a run is ended early. Stdout goes to a file, which the test reads a few times a second
// whether or not it grew, so that a condition on the checkpoint file is seen in time.
struct kill_point {
  const char* where;
  std::function<std::function<bool(const std::string&)>(const std::string& file)> when;
  std::string kill_at = "";  // for the program's own test-only kill mid-save; empty for none
};

// Once `n` blocks are out, as soon as the checkpoint file is replaced: just after a save.
kill_point after_save(const char* where, int n) {
  return {where, [n](const std::string& file) {
            auto seen = std::make_shared<uint64_t>(0);
            auto armed = std::make_shared<bool>(false);
            return [=](const std::string& out) {
              if (!*armed && blocks(out) >= n) {
                *armed = true;
                *seen = inode(file);
                return false;
              }
              return *armed && inode(file) != *seen;
            };
          }};
}

// Some time after block n, with a checkpoint in place: between two reports. The time is
// short, since a fast machine goes from one report to the next in a fraction of a second, and
// a run that ends before the kill is not the case this tests.
kill_point between(const char* where, int n, double seconds) {
  return {where, [n, seconds](const std::string& file) {
            auto since = std::make_shared<std::chrono::steady_clock::time_point>();
            auto armed = std::make_shared<bool>(false);
            return [=](const std::string& out) {
              const auto now = std::chrono::steady_clock::now();
              if (!*armed && blocks(out) >= n && inode(file) != 0) {
                *armed = true;
                *since = now;
              }
              return *armed && now - *since >= std::chrono::duration<double>(seconds);
            };
          }};
}

kill_point on_output(const char* where, std::string text) {
  return {where, [text](const std::string&) {
            return [text](const std::string& out) { return out.find(text) != std::string::npos; };
          }};
}

kill_point mid_save(const char* where, const char* bytes) {
  return {where, [](const std::string&) { return std::function<bool(const std::string&)>(); },
          bytes};
}

// A checkpoint of a8 65536 is 335.56 MB (five tables of 64 MiB of low bytes and the output).
TEST(Resume, KilledAnywhereThenRunAgainGivesTheUninterruptedBytes) {
  const std::string& want = plain("65536");
  ASSERT_EQ(blocks(want), 4);
  struct Case {
    std::vector<kill_point> kills;
    std::string last_engine;  // the run that finishes: hoppath, or engine_runner THREADS
  } cases[] = {
      {{on_output("in the first-tour block, no save yet", "gives following 64")}, ""},
      {{mid_save("during the first save", "100000000")}, ""},
      {{after_save("just after the first save", 1)}, ""},
      {{between("between reports 1 and 2", 1, 0.1)}, ""},
      {{mid_save("during the second save", "500000000")}, ""},
      {{after_save("just after the second save", 2)}, ""},
      {{between("between reports 3 and 4", 3, 0.05)}, ""},
      {{between("between reports 2 and 3", 2, 0.05)}, ""},
      {{after_save("just after the first save", 1), after_save("then after the third", 3)}, ""},
      {{after_save("just after the second save, resumed on 3 threads", 2)}, "3"},
      {{after_save("just after the third save, resumed on the calling thread", 3)}, "0"},
  };
  std::printf("%-58s %-15s %-12s %s\n", "killed", "saved", "last run", "bytes");
  for (const Case& c : cases) {
    const std::string file = temp("run");
    const std::string out_file = temp("run.out");
    std::string where;
    for (const kill_point& k : c.kills) {
      Options o;
      o.stdout_path = out_file;
      o.kill_when = k.when(file);
      if (!k.kill_at.empty()) o.env = {std::string("HOPPATH_TEST_SAVE_KILL_AT=") + k.kill_at};
      const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "65536"), o);
      EXPECT_EQ(r.signal, SIGKILL) << k.where << ": status " << r.status << "; " << r.err;
      where += std::string(where.empty() ? "" : ", ") + k.where;
    }
    const std::string saved = saved_tours(file);
    Result r;
    if (c.last_engine.empty()) {
      r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "65536"));
    } else {
      std::vector<std::string> args = with_checkpoint(file, "65536");
      args.insert(args.begin(), c.last_engine);
      r = testing::run(HOPPATH_ENGINE_RUNNER, args);
    }
    EXPECT_EQ(r.status, kStopped) << where << ": " << r.err;
    EXPECT_EQ(r.err, "") << where;
    const bool same = r.out == want;
    EXPECT_TRUE(same) << where << ": " << r.out.size() << " bytes, want " << want.size();
    std::printf("%-58s %-15s %-12s %s\n", where.c_str(), saved.c_str(),
                c.last_engine.empty() ? "hoppath" : ("threads " + c.last_engine).c_str(),
                same ? "equal" : "DIFFERENT");
    unlink(file.c_str());
    unlink((file + ".tmp").c_str());
    unlink(out_file.c_str());
  }
}

// A checkpoint of a8 32768 saved at its first report, for the refusals.
std::string first_checkpoint(const std::string& file, const std::string& count) {
  Options o;
  o.stdout_path = temp("first.out");
  o.kill_when = after_save("", 1).when(file);
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, count), o);
  EXPECT_EQ(r.signal, SIGKILL) << r.err;
  unlink(o.stdout_path.c_str());
  return digest(file);
}

void flip(const std::string& file, off_t at) {
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  char b;
  ASSERT_EQ(pread(fd, &b, 1, at), 1);
  b = static_cast<char>(b ^ 0x10);
  ASSERT_EQ(pwrite(fd, &b, 1, at), 1);
  close(fd);
}

// Rewrites the checkpoint's trailing crc32 over everything before it (checkpoint/format.h).
void reseal(const std::string& file) {
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  std::string bytes(static_cast<size_t>(st.st_size) - 4, '\0');
  ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const uLong crc =
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(crc >> (8 * i));
  ASSERT_EQ(pwrite(fd, b, 4, static_cast<off_t>(bytes.size())), 4);
  close(fd);
}

void poke(const std::string& file, off_t at, char value) {
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, &value, 1, at), 1);
  close(fd);
}

// Equal bytes alone would not show that a run resumed rather than started over, so here the
// checkpoint is changed, and sealed again: a byte of its saved output and one counter of the
// first table. The run prints the changed output, and its next report sees the counter.
TEST(Resume, TheRunGoesOnFromTheSavedState) {
  const std::string file = temp("state");
  ASSERT_NE(first_checkpoint(file, "32768"), "none");
  std::string want = plain("32768");
  // The saved output lies just before the checksum.
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const size_t first_block = want.find("FNV1A_Vandrel : ");
  const size_t saved_output = want.find("\n", want.find("CRC32C2_8slice: KT_der")) + 1;
  const off_t output_at = st.st_size - 4 - static_cast<off_t>(saved_output);
  ASSERT_NE(first_block, std::string::npos);
  // The first report line's "FNV1A_Vandrel" becomes "fNV1A_Vandrel". (The settings and
  // allocation lines, which the run prints itself, must match the saved ones.)
  poke(file, output_at + static_cast<off_t>(first_block), 'f');
  // The first table's low bytes begin after the header (20), the arguments (4 + 9), the
  // counters and tour (80), the table count (4), its layout and figures (13), its marks (1024).
  poke(file, 20 + 13 + 80 + 4 + 13 + 1024 + 12345, static_cast<char>(250));
  reseal(file);
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(r.status, kStopped) << r.err;
  want[first_block] = 'f';
  ASSERT_GT(r.out.size(), saved_output);
  EXPECT_EQ(r.out.substr(0, saved_output), want.substr(0, saved_output));
  // In the second report, the first table's largest counter is that one: 250, and a few more
  // if derivatives of the second interval landed there too (about one does on average).
  const std::string line =
      r.out.substr(saved_output, r.out.find('\n', saved_output) - saved_output);
  const std::string field = "x MAXcollisionsAtSomeSlots = 000,";
  const size_t at = line.find(field);
  ASSERT_NE(at, std::string::npos) << line;
  const int max = std::stoi(line.substr(at + field.size(), 3));
  EXPECT_GE(max, 250) << line;
  EXPECT_LE(max, 260) << line;
  EXPECT_NE(line.find("KT_derivatives = 00,000,134,217,727;"), std::string::npos) << line;
  unlink(file.c_str());
}

// Refused before anything is printed: one line on stderr naming the file and the reason, the
// file as it was.
TEST(Resume, UnusableCheckpointsAreRefusedAndLeftAsTheyWere) {
  const std::string file = temp("refused");
  const std::string good = first_checkpoint(file, "32768");
  ASSERT_NE(good, "none");
  const std::string copy = file + ".good";
  ASSERT_EQ(std::system(("cp " + file + " " + copy).c_str()), 0);
  const off_t size = std::stoll(good.substr(0, good.find('/')));
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string count;
    std::string reason;
  } cases[] = {
      {"a byte of the tables flipped", [&] { flip(file, size / 2); }, "32768",
       "checksum mismatch (the file is corrupted)"},
      {"a byte of the saved output flipped", [&] { flip(file, size - 100); }, "32768",
       "checksum mismatch (the file is corrupted)"},
      {"another version", [&] { flip(file, 8); }, "32768",
       "format version 17, this program reads version 1"},
      {"truncated", [&] { ASSERT_EQ(truncate(file.c_str(), size - 1000), 0); }, "32768",
       "truncated: " + std::to_string(size - 1000) + " bytes of " + std::to_string(size)},
      {"other arguments", [] {}, "32769", "saved for other arguments (a8 32768)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("cp " + copy + " " + file).c_str()), 0);
    c.damage();
    const std::string before = digest(file);
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, c.count));
    EXPECT_EQ(r.status, kRefused) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "hoppath: checkpoint " + file + " refused: " + c.reason + "\n") << c.what;
    EXPECT_EQ(digest(file), before) << c.what;
  }
  unlink(copy.c_str());
  unlink(file.c_str());

  const std::string nowhere = temp("no_such_folder") + "/run.ckpt";
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(nowhere, "32768"));
  EXPECT_EQ(r.status, kUnwritable);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: cannot write checkpoint " + nowhere + ": cannot create " + nowhere +
                       ".tmp: No such file or directory\n");
}

// --pairs is one of the arguments a checkpoint is saved for, so a checkpoint saved without it
// is refused for a run with it and the other way round; and since the pairs are counted from
// the tables at every report, a resumed --pairs run prints the uninterrupted one's bytes.
TEST(Resume, PairsRunsResumeOnlyAsPairsRuns) {
  const std::string file = temp("pairs");
  auto pairs_args = [&file] {
    std::vector<std::string> a = with_checkpoint(file, "32768");
    a.insert(a.begin(), "--pairs");
    return a;
  };
  const std::string without = first_checkpoint(file, "32768");
  ASSERT_NE(without, "none");
  Result r = testing::run(HOPPATH_BINARY, pairs_args());
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "hoppath: checkpoint " + file + " refused: saved for other arguments (a8 32768)\n");
  EXPECT_EQ(digest(file), without);
  unlink(file.c_str());

  Options o;
  o.stdout_path = temp("pairs.out");
  o.kill_when = after_save("", 1).when(file);
  r = testing::run(HOPPATH_BINARY, pairs_args(), o);
  EXPECT_EQ(r.signal, SIGKILL) << r.err;
  unlink(o.stdout_path.c_str());
  const std::string with = digest(file);
  r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file +
                       " refused: saved for other arguments (--pairs a8 32768)\n");
  EXPECT_EQ(digest(file), with);

  // The expectation: the program without checkpoints.
  const Result want = testing::run(HOPPATH_BINARY, {"--pairs", "a8", "32768"});
  ASSERT_EQ(want.status, kStopped);
  ASSERT_NE(want.out.find("CRC32C2_8slice: CollidingPairs = "), std::string::npos);
  r = testing::run(HOPPATH_BINARY, pairs_args());
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == want.out) << r.out.size() << " bytes, want " << want.out.size();
  unlink(file.c_str());
}

// Options that cannot be used: one line on stderr, status 2, nothing on stdout. Without
// exactly two arguments after the options, the usage text as always.
TEST(Resume, OptionsThatCannotBeUsed) {
  const std::string file = temp("options");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--every", "5", "a8", "1"}, "hoppath: --every goes with --checkpoint FILE\n"},
      {{"--checkpoint", file, "--every", "1e3", "a8", "1"},
       "hoppath: --every needs a whole number of seconds, not \"1e3\"\n"},
      {{"--checkpoint=", "a8", "1"}, "hoppath: --checkpoint needs a file name\n"},
  };
  for (const auto& c : cases) {
    const Result r = testing::run(HOPPATH_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  const Result usage = testing::run(HOPPATH_BINARY, {});
  ASSERT_EQ(usage.status, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--checkpoint", file, "a8"},
        std::vector<std::string>{"--checkpoint", file, "a8", "1", "2"}}) {
    const Result r = testing::run(HOPPATH_BINARY, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(inode(file), 0u);
}

// A save that fails says why and the run goes on: the same bytes on stdout, the previous
// checkpoint as it was, no temporary file left.
void expect_failed_save(const std::string& file, const Options& o, const std::string& error) {
  const std::string& want = plain("49152");
  const std::string before = first_checkpoint(file, "49152");
  ASSERT_NE(before, "none");
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"), o);
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, want " << want.size();
  EXPECT_EQ(r.err, "hoppath: cannot save checkpoint " + file + ": cannot write " + file +
                       ".tmp: " + error + "; the run goes on\n");
  EXPECT_EQ(digest(file), before);
  EXPECT_EQ(inode(file + ".tmp"), 0u);
}

TEST(Resume, SaveOverTheFileSizeLimitFails) {
  const std::string file = temp("fsize");
  Options o;
  o.file_size_limit = size_t{1} << 20;
  expect_failed_save(file, o, "File too large");
  unlink(file.c_str());
}

// A tmpfs with room for one checkpoint, not two: mounting it needs root, so elsewhere the
// test is skipped.
TEST(Resume, SaveIntoAFullFolderFails) {
  const std::string dir = temp("full");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=400m") != 0) {
    rmdir(dir.c_str());
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string file = dir + "/run.ckpt";
  expect_failed_save(file, {}, "No space left on device");
  unlink(file.c_str());
  umount(dir.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace hoppath
