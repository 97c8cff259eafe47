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

#include "search/play.h"
#include "tests/checkpoint_files.h"
#include "tests/digest.h"
#include "tests/fixtures.h"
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
using testing::temps_of;

uint64_t read_le(int fd, off_t at, int bytes) {
  uint8_t b[8] = {};
  if (pread(fd, b, static_cast<size_t>(bytes), at) != bytes) return 0;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{b[i]} << (8 * i);
  return v;
}

// Where the fields of a checkpoint lie, as checkpoint/format.h lays them out: 20 bytes of
// header, the run (a count of start squares, the squares, the target and the pairs flag), the
// program and the added functions (each text after its u32 length), then the tours counted.
struct layout {
  off_t program = 0;        // the program's text
  std::vector<off_t> what;  // each added function's `what` text
  off_t tours = 0;          // then derivatives, the last tour, the number of tables
  off_t tables() const { return tours + 8 + 8 + 64; }
  // The first table's figures and its low bytes, after the table count, its layout byte and,
  // for the figures, three u32s and 1,024 carry marks.
  off_t figures() const { return tables() + 4 + 1; }
  off_t low_bytes() const { return figures() + 12 + 1024; }
};

layout layout_of(const std::string& path) {
  layout l;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return l;
  off_t at = 20;
  at += 1 + static_cast<off_t>(read_le(fd, at, 1)) + 8 + 1;
  l.program = at + 4;
  at += 4 + static_cast<off_t>(read_le(fd, at, 4));
  const uint64_t functions = read_le(fd, at, 4);
  at += 4;
  for (uint64_t f = 0; f < functions && f < 64; ++f) {
    at += 4 + static_cast<off_t>(read_le(fd, at, 4));
    l.what.push_back(at + 4);
    at += 4 + static_cast<off_t>(read_le(fd, at, 4));
  }
  l.tours = at;
  close(fd);
  return l;
}

std::string saved_tours(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "none";
  const uint64_t v = read_le(fd, layout_of(path).tours, 8);
  close(fd);
  return std::to_string(v) + " tours";
}

// The line a resumed run starts its stderr with: the report the checkpoint holds, one every
// 1,048,576 tours, of those of the target, COUNT x 64 tours. `saved` is saved_tours'.
std::string going_on(const std::string& file, const std::string& saved, const std::string& count) {
  using fixtures::grouped;
  if (saved == "none") return "";  // killed before its first save: it starts again
  const uint64_t tours = std::stoull(saved), target = std::stoull(count) * 64;
  // COUNT 0 has no target.
  const std::string of_reports = target == 0 ? "" : " of " + grouped(target / 1048576);
  const std::string of_tours = target == 0 ? "" : " of " + grouped(target);
  return "hoppath: going on from checkpoint " + file + ", which holds report " +
         grouped(tours / 1048576) + of_reports + " (tour " + grouped(tours) + of_tours + ")\n";
}

// The checkpoint, its lock file and any temporary files, gone.
void remove_all(const std::string& file) {
  unlink(file.c_str());
  unlink((file + ".lock").c_str());
  for (const std::string& t : temps_of(file)) unlink(t.c_str());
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

// The uninterrupted run, without checkpoints, on every processor.
const std::string& plain(const std::string& count);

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

// Seconds since `from`.
double since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The uninterrupted run without checkpoints on `cpus` processors (0: all), timed once: the
// bytes every resumed run must give, and the time its resume is set against.
struct uninterrupted {
  std::string out;
  double seconds;
};
const uninterrupted& timed_plain(const std::string& count, int cpus) {
  static std::map<std::pair<std::string, int>, uninterrupted> runs;
  auto it = runs.find({count, cpus});
  if (it == runs.end()) {
    Options o;
    o.cpus = cpus;
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = testing::run(HOPPATH_BINARY, {"a8", count}, o);
    const double seconds = since(t0);
    EXPECT_EQ(r.status, kStopped);
    if (cpus != 0) {
      EXPECT_TRUE(r.out == plain(count)) << "the output depends on the number of processors";
    }
    it = runs.emplace(std::make_pair(count, cpus), uninterrupted{r.out, seconds}).first;
  }
  return it->second;
}

const std::string& plain(const std::string& count) {
  return timed_plain(count, 0).out;
}

std::string processors(int cpus) {
  return cpus == 0 ? "all" : std::to_string(cpus);
}

// Killed on 1, 3 and every processor, at many points, and run again with the same command:
// the bytes of the uninterrupted run without checkpoints, each time. Prints the table of
// where each was killed, what the checkpoint held, and how long the last run took against the
// uninterrupted one on as many processors (a measure, not a test: the machine may be busy).
// a8 65536 reports 4 times (its checkpoints are 335.56 MB: five tables of 64 MiB of low bytes
// and the output); the runs on one processor are a8 32768, 2 reports.
TEST(Resume, KilledAnywhereThenRunAgainGivesTheUninterruptedBytes) {
  ASSERT_EQ(blocks(plain("65536")), 4);
  struct Case {
    std::vector<kill_point> kills;
    std::string count;
    int cpus;       // of the killed runs; 0: every processor
    int last_cpus;  // of the run that finishes
  } cases[] = {
      {{on_output("in the first-tour block, no save yet", "gives following 64")}, "65536", 0, 0},
      {{mid_save("during the first save", "100000000")}, "65536", 0, 0},
      {{after_save("just after the first save", 1)}, "65536", 0, 0},
      {{between("between reports 1 and 2", 1, 0.1)}, "65536", 0, 0},
      {{mid_save("during the second save", "500000000")}, "65536", 0, 0},
      {{after_save("just after the second save", 2)}, "65536", 0, 0},
      {{between("between reports 2 and 3", 2, 0.05)}, "65536", 0, 0},
      {{between("between reports 3 and 4", 3, 0.05)}, "65536", 0, 0},
      {{after_save("just after the first save", 1), after_save("then after the third", 3)},
       "65536",
       0,
       0},
      {{after_save("just after the second save", 2)}, "65536", 0, 3},
      {{after_save("just after the third save", 3)}, "65536", 0, 1},
      {{mid_save("during the first save", "100000000")}, "65536", 3, 3},
      {{after_save("just after the first save", 1)}, "65536", 3, 3},
      {{between("between reports 2 and 3", 2, 0.1)}, "65536", 3, 3},
      {{after_save("just after the third save", 3)}, "65536", 3, 3},
      {{after_save("just after the second save", 2)}, "65536", 3, 0},
      {{mid_save("during the first save", "100000000")}, "32768", 1, 1},
      {{after_save("just after the first save", 1)}, "32768", 1, 1},
      {{between("between reports 1 and 2", 1, 0.3)}, "32768", 1, 1},
      {{after_save("just after the first save", 1)}, "32768", 1, 0},
  };
  std::printf("%-48s %-6s %-10s %-15s %9s %14s %6s %s\n", "killed", "COUNT", "processors", "saved",
              "resumed_s", "uninterrupted", "ratio", "bytes");
  for (const Case& c : cases) {
    const std::string file = temp("run");
    const std::string out_file = temp("run.out");
    const uninterrupted& whole = timed_plain(c.count, c.last_cpus);
    std::string where;
    for (const kill_point& k : c.kills) {
      Options o;
      o.stdout_path = out_file;
      o.kill_when = k.when(file);
      o.cpus = c.cpus;
      if (!k.kill_at.empty()) o.env = {std::string("HOPPATH_TEST_SAVE_KILL_AT=") + k.kill_at};
      const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, c.count), o);
      EXPECT_EQ(r.signal, SIGKILL) << k.where << ": status " << r.status << "; " << r.err;
      where += std::string(where.empty() ? "" : ", ") + k.where;
    }
    const std::string saved = saved_tours(file);
    Options last;
    last.cpus = c.last_cpus;
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, c.count), last);
    const double seconds = since(t0);
    const std::string what = where + " (" + c.count + ", " + processors(c.cpus) + " then " +
                             processors(c.last_cpus) + " processors)";
    EXPECT_EQ(r.status, kStopped) << what << ": " << r.err;
    EXPECT_EQ(r.err, going_on(file, saved, c.count)) << what;
    const bool same = r.out == whole.out;
    EXPECT_TRUE(same) << what << ": " << r.out.size() << " bytes, want " << whole.out.size();
    // A run that meets its target removes its checkpoint, and the lock file and any
    // temporary file a killed run left behind are gone with it.
    EXPECT_EQ(inode(file), 0u) << what;
    EXPECT_EQ(inode(file + ".lock"), 0u) << what;
    EXPECT_EQ(temps_of(file).size(), 0u) << what;
    const std::string cpus =
        processors(c.cpus) + (c.cpus == c.last_cpus ? "" : "->" + processors(c.last_cpus));
    std::printf("%-48s %-6s %-10s %-15s %9.2f %14.2f %6.2f %s\n", where.c_str(), c.count.c_str(),
                cpus.c_str(), saved.c_str(), seconds, whole.seconds, seconds / whole.seconds,
                same ? "equal" : "DIFFERENT");
    std::fflush(stdout);
    remove_all(file);
    unlink(out_file.c_str());
  }
}

// The run dies once its first save is committed: a short run would otherwise end, and remove
// its checkpoint, before the test could kill it.
const char kKillAfterFirstSave[] = "HOPPATH_TEST_KILL_AFTER_SAVE=1";

// What play itself counts below a preset path, as the totals line of an exhausted search.
std::string play_totals(const std::string& path, const std::string& start) {
  const auto square = [](const std::string& name, size_t i) {
    return (name[i] - 'A' + 1) + 8 * (8 - (name[i + 1] - '0'));
  };
  play_state s;
  std::vector<int32_t> squares;
  for (size_t i = 0; i + 1 < path.size(); i += 2) squares.push_back(square(path, i));
  set_path(s, squares.data(), static_cast<int32_t>(squares.size()));
  s.on_tour = [](play_state&, void*) {};
  s.tours_target = 0;
  EXPECT_FALSE(play(s, square(start, 0)));
  return "\nTotal recursions(jumps i.e. knight's moves): " + std::to_string(s.jumps) +
         "\nTotal solutions(tours): " + std::to_string(s.tours) + "\n";
}

// A search that walks every tour below a preset path (play's first tour from A8, 34 squares:
// 1,271,405 tours, so one report and one save), killed after that save and resumed, ends as
// the uninterrupted run does: the same bytes, and the calls and tours play counts, each
// counted once although two processes walked them.
TEST(Resume, AnExhaustedSearchResumedPrintsPlaysTotals) {
  const std::string tour = fixtures::kFirstTourA8;
  const std::string path = tour.substr(0, 68), start = tour.substr(68, 2);
  const std::string totals = play_totals(path, start);
  const std::string file = temp("exhausted");
  const auto args = [&](const char* threads, bool checkpoint) {
    std::vector<std::string> a = {"--path", path, threads};
    if (checkpoint) a.insert(a.end(), {"--checkpoint", file, "--every", "0"});
    a.insert(a.end(), {start, "0"});
    return a;
  };
  const Result whole = testing::run(HOPPATH_ENGINE_RUNNER, args("4", false));
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(blocks(whole.out), 1);
  ASSERT_GE(whole.out.size(), totals.size());
  EXPECT_EQ(whole.out.substr(whole.out.size() - totals.size()), totals);
  for (const char* resumed_on : {"0", "1", "4"}) {
    Options o;
    o.stdout_path = temp("exhausted.out");
    o.env.push_back(kKillAfterFirstSave);
    const Result killed = testing::run(HOPPATH_ENGINE_RUNNER, args("3", true), o);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.status << " " << killed.err;
    ASSERT_EQ(saved_tours(file), "1048576 tours");
    const Result r = testing::run(HOPPATH_ENGINE_RUNNER, args(resumed_on, true));
    EXPECT_EQ(r.status, 0) << resumed_on << ": " << r.err;
    EXPECT_TRUE(r.out == whole.out)
        << resumed_on << ": ends with "
        << r.out.substr(r.out.size() - std::min(r.out.size(), totals.size()));
    EXPECT_EQ(inode(file), 0u) << resumed_on;
    remove_all(file);
    unlink(o.stdout_path.c_str());
  }
}

// A checkpoint saved at the first report of a run of `count`, for the refusals; `added`
// come before the checkpoint's options.
std::string first_checkpoint(const std::string& file, const std::string& count,
                             std::vector<std::string> added = {}, Options o = {}) {
  o.stdout_path = temp("first.out");
  o.kill_when = after_save("", 1).when(file);
  o.env.push_back(kKillAfterFirstSave);
  std::vector<std::string> args = with_checkpoint(file, count);
  args.insert(args.begin(), added.begin(), added.end());
  const Result r = testing::run(HOPPATH_BINARY, args, o);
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

void poke_le(const std::string& file, off_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) poke(file, at + i, static_cast<char>(value >> (8 * i)));
}

uint64_t read_le_at(const std::string& file, off_t at, int bytes) {
  const int fd = open(file.c_str(), O_RDONLY);
  const uint64_t v = fd < 0 ? 0 : read_le(fd, at, bytes);
  if (fd >= 0) close(fd);
  return v;
}

// Puts `now` in place of the last `was` in the checkpoint's saved output, of the same length,
// by reading the file's tail, where the output lies (then reseal).
void replace_in_output(const std::string& file, const std::string& was, const std::string& now) {
  ASSERT_EQ(was.size(), now.size());
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const off_t tail = std::min<off_t>(st.st_size, off_t{1} << 20);
  std::string bytes(static_cast<size_t>(tail), '\0');
  const int fd = open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), st.st_size - tail), tail);
  const size_t at = bytes.rfind(was);
  ASSERT_NE(at, std::string::npos) << was;
  ASSERT_EQ(pwrite(fd, now.data(), now.size(), st.st_size - tail + static_cast<off_t>(at)),
            static_cast<ssize_t>(now.size()));
  close(fd);
}

// A grouped_padded text's last `tail` characters, as the report shows its figures: the value
// in 20 digits with a comma between groups of three.
std::string padded(uint64_t v, size_t tail) {
  std::string digits = std::to_string(v);
  digits.insert(0, 20 - digits.size(), '0');
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text.substr(text.size() - tail);
}

// A report line as the program prints it, written here from the format of the report.
std::string report_line(const std::string& name, uint64_t derivatives, uint64_t at_max,
                        uint64_t max, uint64_t free_slots) {
  std::string label = name;
  label.resize(14, ' ');
  const uint64_t utilization = ((uint64_t{1} << 26) - free_slots) * 100 >> 26;
  return label + ": KT_derivatives = " + padded(derivatives, 18) + "; " + padded(at_max, 11) +
         " x MAXcollisionsAtSomeSlots = " + padded(max, 7) +
         "; HASHfreeSLOTS = " + padded(free_slots, 13) +
         "; HashUtilization = " + padded(utilization, 3) + "%\n";
}

// What byte counters hold, counted here: free slots, the largest and the slots at it.
struct byte_figures {
  uint64_t free_slots = 0, max = 0, at_max = 0;
};
byte_figures figures_of(const std::vector<uint8_t>& counters) {
  byte_figures f;
  for (const uint8_t v : counters) {
    f.free_slots += v == 0;
    if (v > f.max) {
      f.max = v;
      f.at_max = 0;
    }
    f.at_max += v == f.max;
  }
  return f;
}

// The first table's low bytes, read from the checkpoint as they lie there: its counters, where
// none passes 255.
void read_low_bytes(const std::string& file, const layout& l, std::vector<uint8_t>* counters) {
  counters->assign(size_t{1} << 26, 0);
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pread(fd, counters->data(), counters->size(), l.low_bytes()),
            static_cast<ssize_t>(counters->size()));
  close(fd);
}

// The first table's figures as the checkpoint saved them.
byte_figures saved_figures(const std::string& file, const layout& l) {
  return {read_le_at(file, l.figures(), 4), read_le_at(file, l.figures() + 4, 4),
          read_le_at(file, l.figures() + 8, 4)};
}

// Equal bytes alone would not show that a run resumed rather than started over, so here the
// checkpoint's first table is changed, and sealed again: one counter raised to 250 and as
// many taken from others, so that the counters still sum to the derivatives counted, and the
// saved figures and the saved block's line made those of the counters. The run's next report
// sees that counter.
TEST(Resume, TheRunGoesOnFromTheSavedState) {
  const std::string file = temp("state");
  ASSERT_NE(first_checkpoint(file, "32768"), "none");
  const std::string& want = plain("32768");
  const off_t low = layout_of(file).low_bytes();
  std::string was_line, now_line;
  {
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(size_t{1} << 26);
    ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), low), static_cast<ssize_t>(bytes.size()));
    int owed = 250 - bytes[12345];
    bytes[12345] = 250;
    for (size_t i = 20000; owed > 0; ++i) {
      if (bytes[i] != 0) {
        --bytes[i];
        --owed;
      }
    }
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), low), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // Its saved figures, and its line in the report block saved, become those of the
    // counters: the state a run at them would have saved.
    const byte_figures now = figures_of(bytes);
    const uint64_t was[3] = {read_le_at(file, layout_of(file).figures(), 4),
                             read_le_at(file, layout_of(file).figures() + 4, 4),
                             read_le_at(file, layout_of(file).figures() + 8, 4)};
    poke_le(file, layout_of(file).figures(), now.free_slots, 4);
    poke_le(file, layout_of(file).figures() + 4, now.max, 4);
    poke_le(file, layout_of(file).figures() + 8, now.at_max, 4);
    was_line = report_line("FNV1A_Vandrel", 67108863, was[2], was[1], was[0]);
    now_line = report_line("FNV1A_Vandrel", 67108863, now.at_max, now.max, now.free_slots);
    replace_in_output(file, was_line, now_line);
  }
  reseal(file);
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(r.status, kStopped) << r.err;
  const size_t saved_output = want.find("\n", want.find("CRC32C2_8slice: KT_der")) + 1;
  ASSERT_GT(r.out.size(), saved_output);
  std::string saved = want.substr(0, saved_output);
  ASSERT_NE(saved.find(was_line), std::string::npos);
  saved.replace(saved.find(was_line), was_line.size(), now_line);
  EXPECT_EQ(r.out.substr(0, saved_output), saved);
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

// The first report's output, which a checkpoint saved there holds: up to the end of its block.
size_t first_block_end(const std::string& out) {
  return out.find("\n", out.find("CRC32C2_8slice: KT_der")) + 1;
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A square's name and whether two squares are a knight's move apart, from the board's
// geometry (file and rank differences of 1 and 2), not from the program's successor table.
std::string square_name(int s) {
  return {static_cast<char>('A' + (s - 1) % 8), static_cast<char>('8' - (s - 1) / 8)};
}
bool knight_move(int a, int b) {
  const int df = std::abs((a - 1) % 8 - (b - 1) % 8), dr = std::abs((a - 1) / 8 - (b - 1) / 8);
  return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}

std::string read_bytes(const std::string& file, off_t at, size_t n) {
  std::string b(n, '\0');
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0 || pread(fd, b.data(), n, at) != static_cast<ssize_t>(n)) b.clear();
  if (fd >= 0) close(fd);
  return b;
}

// Puts `output` in place of the checkpoint's saved output, of `old_size` bytes before the
// checksum, with the file's length and the output's length to match (then reseal).
void set_output(const std::string& file, size_t old_size, const std::string& output) {
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const off_t length_at = st.st_size - 4 - static_cast<off_t>(old_size) - 8;
  ASSERT_EQ(truncate(file.c_str(), length_at), 0);
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  std::string tail(8, '\0');
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<char>(uint64_t{output.size()} >> (8 * i));
  tail += output + std::string(4, '\0');
  ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
  close(fd);
  poke_le(file, 12, static_cast<uint64_t>(length_at) + tail.size(), 8);
}

// Refused before anything is printed: one line on stderr naming the file and the reason, the
// file as it was. Damage past the checksum is sealed again (reseal), so that the reason
// under test is the one the file meets first: each field held to the others fails on its own.
// The checkpoint is a8 32768's at its first report: 1,048,576 tours, 67,108,864 derivatives,
// one report block.
TEST(Resume, UnusableCheckpointsAreRefusedAndLeftAsTheyWere) {
  const std::string file = temp("refused");
  const std::string good = first_checkpoint(file, "32768");
  ASSERT_NE(good, "none");
  const std::string copy = file + ".good";
  ASSERT_EQ(std::system(("cp " + file + " " + copy).c_str()), 0);
  const off_t size = std::stoll(good.substr(0, good.find('/')));
  const layout l = layout_of(file);
  const std::string& whole = plain("32768");
  const size_t saved = first_block_end(whole);
  const off_t output_at = size - 4 - static_cast<off_t>(saved);
  const std::string block = whole.substr(whole.find("FNV1A_Vandrel : "), std::string::npos);
  const std::string first_block = block.substr(0, saved - whole.find("FNV1A_Vandrel : "));
  ASSERT_EQ(read_bytes(file, l.tables(), 4), std::string("\x05\0\0\0", 4));
  ASSERT_EQ(read_bytes(file, l.figures() + 12, 1024), std::string(1024, '\0'))
      << "no counter of the first table passes 255 at the first report";
  // The saved last tour; squares 61 and 63 swapped, as the first report of this fault did.
  std::string tour = read_bytes(file, l.tours + 16, 64);
  ASSERT_EQ(tour.size(), 64u);
  ASSERT_EQ(tour[0], 1) << "the tour starts at A8";
  std::string swapped = tour;
  std::swap(swapped[60], swapped[62]);
  int bad = 1;
  while (knight_move(swapped[bad - 1], swapped[bad])) ++bad;
  ASSERT_LT(bad, 64) << "no knight's tour";
  const std::string not_a_knight_move = "its last tour steps from " +
                                        square_name(swapped[bad - 1]) + " to " +
                                        square_name(swapped[bad]) + ", which is no knight's move";
  // The same tour backwards: a knight's tour too, from another square.
  const std::string backwards(tour.rbegin(), tour.rend());
  // Low bytes of the first table: one at 1 or more, one below 255.
  const std::string low = read_bytes(file, l.low_bytes(), 4096);
  const off_t used = l.low_bytes() + static_cast<off_t>(low.find_first_not_of('\0'));
  const off_t unused = l.low_bytes() + static_cast<off_t>(low.find('\0'));
  const std::string damaged = "; to start the run again remove " + file;
  const std::string changed =
      "; the file was changed after it was written: to start the run again remove " + file;
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string count;
    std::string reason;
  } cases[] = {
      {"a byte of the tables flipped", [&] { flip(file, size / 2); }, "32768",
       "checksum mismatch (the file is corrupted)" + damaged},
      {"a byte of the saved output flipped", [&] { flip(file, size - 100); }, "32768",
       "checksum mismatch (the file is corrupted)" + damaged},
      {"another version", [&] { flip(file, 8); }, "32768",
       "format version 19, this program reads version 3; resume it with the build that wrote "
       "it, or remove " +
           file + " to start the run again"},
      {"truncated", [&] { ASSERT_EQ(truncate(file.c_str(), size - 1000), 0); }, "32768",
       "truncated: " + std::to_string(size - 1000) + " bytes of " + std::to_string(size) + damaged},
      {"other arguments", [] {}, "32769",
       "saved for another COUNT: its tour target is 2,097,152, this run's 2,097,216"},
      {"a text file", [&] { write_file(file, "hello\n"); }, "32768", "not a checkpoint"},
      {"an empty file", [&] { write_file(file, ""); }, "32768",
       "not a checkpoint (the file is empty)"},
      {"a permuted last tour (squares 61 and 63 swapped)",
       [&] {
         poke(file, l.tours + 16 + 60, swapped[60]);
         poke(file, l.tours + 16 + 62, swapped[62]);
         reseal(file);
       },
       "32768", not_a_knight_move + changed},
      {"a last tour from another start square",
       [&] {
         for (int i = 0; i < 64; ++i) poke(file, l.tours + 16 + i, backwards[i]);
         reseal(file);
       },
       "32768",
       "its last tour does not begin at the run's start (A8): square 1 is " +
           square_name(backwards[0]) + changed},
      {"a last tour with a square twice",
       [&] {
         poke(file, l.tours + 16 + 63, tour[62]);
         reseal(file);
       },
       "32768", "its last tour holds " + square_name(tour[62]) + " twice" + changed},
      {"a counter one up",
       [&] {
         poke(file, unused, 1);
         reseal(file);
       },
       "32768",
       "the counters of the FNV1A_Vandrel table sum to 67,108,865, not to its derivative "
       "count 67,108,864" +
           changed},
      {"a counter one down",
       [&] {
         poke(file, used, static_cast<char>(read_bytes(file, used, 1)[0] - 1));
         reseal(file);
       },
       "32768",
       "the counters of the FNV1A_Vandrel table sum to 67,108,863, not to its derivative "
       "count 67,108,864" +
           changed},
      {"derivatives that are not 64 a tour",
       [&] {
         poke_le(file, l.tours + 8, 67108864 + 64, 8);
         reseal(file);
       },
       "32768",
       "its derivative count 67,108,928 is not 64 for each of its 1,048,576 tours" + changed},
      {"tours that are not a report moment's",
       [&] {
         poke_le(file, l.tours, 1048577, 8);
         poke_le(file, l.tours + 8, 1048577 * 64, 8);
         reseal(file);
       },
       "32768",
       "its tour count 1,048,577 is not that of a report moment, where saves come (a multiple "
       "of 1,048,576)" +
           changed},
      {"tours at the target",
       [&] {
         poke_le(file, l.tours, 2097152, 8);
         poke_le(file, l.tours + 8, 2097152 * 64, 8);
         reseal(file);
       },
       "32768", "its tour count 2,097,152 is not below the run's target of 2,097,152" + changed},
      {"output with its report block missing",
       [&] {
         set_output(file, saved, whole.substr(0, saved - first_block.size()));
         reseal(file);
       },
       "32768", "its output holds 0 report blocks, not the 1 of its 1,048,576 tours" + changed},
      {"output with a report block too many",
       [&] {
         set_output(file, saved, whole.substr(0, saved) + first_block);
         reseal(file);
       },
       "32768", "its output goes on past the 1 report block of its 1,048,576 tours" + changed},
      {"saved report figures that disagree with the last block",
       [&] {
         const std::string at_max = read_bytes(file, l.figures() + 8, 1);
         poke(file, l.figures() + 8, static_cast<char>(at_max[0] + 1));
         reseal(file);
       },
       "32768",
       "its last report block disagrees with the report figures saved for FNV1A_Vandrel" + changed},
      {"six tables for five functions",
       [&] {
         poke(file, l.tables(), 6);
         reseal(file);
       },
       "32768", "it holds 6 tables for its 5 functions" + changed},
      {"saved output that is not this run's",
       [&] {
         poke(file, output_at, 'h');
         reseal(file);
       },
       "32768",
       "its output does not begin with this run's settings and allocation lines (line 1 "
       "differs)" +
           changed},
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
    // The table of cases and refusals, for the record.
    std::printf("%-52s %d %s", c.what, r.status,
                r.err.substr(r.err.find(" refused: ") + 10).c_str());
    EXPECT_EQ(inode(file + ".lock"), 0u) << c.what;
  }
  unlink(copy.c_str());
  remove_all(file);

  const std::string nowhere = temp("no_such_folder") + "/run.ckpt";
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(nowhere, "32768"));
  EXPECT_EQ(r.status, kUnwritable);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: cannot write checkpoint " + nowhere + ": cannot create " + nowhere +
                       ".lock: No such file or directory\n");
}

// The figures of a report line, read where the report prints them.
byte_figures shown_in(const std::string& line) {
  const auto number = [&line](const std::string& after, size_t width) {
    std::string digits;
    for (char ch : line.substr(line.find(after) + after.size(), width)) {
      if (ch != ',') digits += ch;
    }
    return std::stoull(digits);
  };
  return {number("HASHfreeSLOTS = ", 13), number("MAXcollisionsAtSomeSlots = ", 7),
          number("; ", 11)};
}

// The line of `name` in the uninterrupted run's output for the report at derivative count d.
std::string line_of(const std::string& out, const std::string& name, const std::string& d) {
  std::string label = name;
  label.resize(14, ' ');
  const size_t at = out.find(label + ": KT_derivatives = " + d);
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) + 1 - at);
}

std::string grouped(uint64_t v) {
  std::string text = padded(v, 26);
  const size_t first = text.find_first_not_of("0,");
  return first == std::string::npos ? "0" : text.substr(first);
}

// Checkpoints whose counters, saved report figures or saved report blocks were changed and
// sealed again, each in a way a checkpoint's other fields do not show: refused with the reason,
// status 65, nothing on standard output, the file as it was. The checkpoint is a8 49152's at
// its second report: 2,097,152 tours, 134,217,728 derivatives, two report blocks; the figures
// expected are counted here from the first table's counters, all below 256, and read from the
// uninterrupted run's output.
TEST(Resume, ResealedTablesAndFiguresAreRefused) {
  const std::string file = temp("resealed");
  {
    Options o;
    o.stdout_path = temp("resealed.out");
    // The run ends itself once its second save is in place. Saves are flushed in the
    // background, so a watch on the file's name could see the first one land after the
    // second block is out.
    o.env.push_back("HOPPATH_TEST_KILL_AFTER_SAVE=2");
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"), o);
    ASSERT_EQ(r.signal, SIGKILL) << r.err;
    unlink(o.stdout_path.c_str());
  }
  ASSERT_EQ(saved_tours(file), "2097152 tours");
  const std::string copy = file + ".good";
  ASSERT_EQ(std::system(("cp " + file + " " + copy).c_str()), 0);
  const layout l = layout_of(file);
  ASSERT_EQ(read_bytes(file, l.figures() + 12, 1024), std::string(1024, '\0'))
      << "no counter of the first table passes 255 at the second report";
  std::vector<uint8_t> counters;
  ASSERT_NO_FATAL_FAILURE(read_low_bytes(file, l, &counters));
  const byte_figures now = figures_of(counters);
  const byte_figures saved = saved_figures(file, l);
  const std::string& whole = plain("49152");
  const std::string line1 = line_of(whole, "FNV1A_Vandrel", "00,000,067,108,863");
  const std::string line2 = line_of(whole, "FNV1A_Vandrel", "00,000,134,217,727");
  ASSERT_EQ(line2,
            report_line("FNV1A_Vandrel", 134217727, saved.at_max, saved.max, saved.free_slots))
      << "the last block shows the saved figures";
  const byte_figures first = shown_in(line1);
  ASSERT_EQ(line1,
            report_line("FNV1A_Vandrel", 67108863, first.at_max, first.max, first.free_slots));
  ASSERT_GE(now.max, 4u);
  const auto set_counters = [&](const std::vector<uint8_t>& bytes) {
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), l.low_bytes()),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  const auto set_first_line = [&](const std::string& line) {
    replace_in_output(file, line1, line);
  };
  const auto counted = [](const byte_figures& f) {
    return "the counters of the FNV1A_Vandrel table (" + grouped(f.free_slots) +
           " free slots, a largest counter of " + grouped(f.max) + " at " + grouped(f.at_max) +
           " slots) are not one derivative past its saved report figures (";
  };
  const std::string figures_saved =
      grouped(saved.free_slots) + ", " + grouped(saved.max) + " at " + grouped(saved.at_max) + ")";
  const std::string changed =
      "; the file was changed after it was written: to start the run again remove " + file;
  // A counter of the first table that is neither 0 nor at the largest, from `from` on.
  const auto middling = [&](size_t from, uint8_t least) {
    size_t i = from;
    while (counters[i] < least || counters[i] >= now.max) ++i;
    return i;
  };
  const byte_figures two_fewer_free = {now.free_slots - 2, now.max, now.at_max};
  const byte_figures raised = {now.free_slots, now.max + 5, 1};
  std::string utilization_off = line1;
  utilization_off.replace(utilization_off.size() - 5, 3,
                          padded(((67108864 - first.free_slots) * 100 >> 26) + 1, 3));
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string reason;
  } cases[] = {
      {"counters that sum to the derivatives plus 2^32",
       [&] {
         std::vector<uint8_t> c = counters;
         uint64_t owed = uint64_t{1} << 32;
         for (size_t i = 0; owed > 0; ++i) {
           const uint64_t up = std::min<uint64_t>(owed, 255 - c[i]);
           c[i] = static_cast<uint8_t>(c[i] + up);
           owed -= up;
         }
         set_counters(c);
       },
       "the counters of the FNV1A_Vandrel table sum to 4,429,185,024, not to its derivative "
       "count 134,217,728"},
      {"two counts moved into free slots",
       [&] {
         std::vector<uint8_t> c = counters;
         c[middling(0, 3)] -= 2;
         const size_t a = c.size() / 2 + std::string(c.begin() + c.size() / 2, c.end()).find('\0');
         c[a] = 1;
         c[a + 1 + std::string(c.begin() + a + 1, c.end()).find('\0')] = 1;
         set_counters(c);
       },
       counted(two_fewer_free) + figures_saved},
      {"a counter raised past the largest, as many taken from others",
       [&] {
         std::vector<uint8_t> c = counters;
         const size_t at = middling(0, 1);
         uint64_t owed = now.max + 5 - c[at];
         c[at] = static_cast<uint8_t>(now.max + 5);
         for (size_t i = at + 1; owed > 0; ++i) {
           if (c[i] >= 2 && c[i] < now.max) {
             --c[i];
             --owed;
           }
         }
         set_counters(c);
       },
       counted(raised) + figures_saved},
      {"the saved figures and the last block changed together",
       [&] {
         poke_le(file, l.figures(), saved.free_slots + 1000, 4);
         replace_in_output(file, line2,
                           report_line("FNV1A_Vandrel", 134217727, saved.at_max, saved.max,
                                       saved.free_slots + 1000));
       },
       counted(now) + grouped(saved.free_slots + 1000) + ", " + grouped(saved.max) + " at " +
           grouped(saved.at_max) + ")"},
      {"an earlier block's utilization not that of its free slots",
       [&] { set_first_line(utilization_off); },
       "its report block 1 shows for FNV1A_Vandrel a utilization of " +
           std::to_string(((67108864 - first.free_slots) * 100 >> 26) + 1) + "%, which its " +
           grouped(first.free_slots) + " free slots do not give"},
      {"an earlier block with fewer free slots than the last",
       [&] {
         set_first_line(
             report_line("FNV1A_Vandrel", 67108863, first.at_max, first.max, saved.free_slots - 1));
       },
       "its last report block shows for FNV1A_Vandrel " + grouped(saved.free_slots) +
           " free slots, more than the " + grouped(saved.free_slots - 1) +
           " of the block before it"},
      {"an earlier block with a larger largest counter than the last",
       [&] {
         set_first_line(
             report_line("FNV1A_Vandrel", 67108863, first.at_max, saved.max + 1, first.free_slots));
       },
       "its last report block shows for FNV1A_Vandrel a largest counter of " + grouped(saved.max) +
           ", below the " + grouped(saved.max + 1) + " of the block before it"},
      {"an earlier block with more slots at the largest than its derivatives fill",
       [&] {
         set_first_line(
             report_line("FNV1A_Vandrel", 67108863, 10000000, first.max, first.free_slots));
       },
       "its report block 1 shows for FNV1A_Vandrel " + grouped(first.free_slots) +
           " free slots, a largest counter of " + grouped(first.max) +
           " at 10,000,000 slots, which no counters summing to its derivative count give"},
      {"an earlier block with more free slots than the table has",
       [&] {
         set_first_line(report_line("FNV1A_Vandrel", 67108863, first.at_max, first.max, 67108865));
       },
       "its report block 1 shows for FNV1A_Vandrel 67,108,865 free slots, more than the "
       "table's 67,108,864"},
      {"an earlier block at a derivative count no report has",
       [&] {
         set_first_line(
             report_line("FNV1A_Vandrel", 67108864, first.at_max, first.max, first.free_slots));
       },
       "its report block 1 is not the report of derivative 67,108,863 (the line of "
       "FNV1A_Vandrel)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("cp " + copy + " " + file).c_str()), 0);
    c.change();
    reseal(file);
    const std::string before = digest(file);
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"));
    EXPECT_EQ(r.status, kRefused) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "hoppath: checkpoint " + file + " refused: " + c.reason + changed + "\n")
        << c.what;
    EXPECT_EQ(digest(file), before) << c.what;
    EXPECT_EQ(inode(file + ".lock"), 0u) << c.what;
    // The table of cases and refusals, for the record.
    std::printf("%-72s %d %s", c.what, r.status,
                r.err.substr(r.err.find(" refused: ") + 10).c_str());
  }
  // Unchanged, it resumes to the uninterrupted run's bytes.
  ASSERT_EQ(std::system(("cp " + copy + " " + file).c_str()), 0);
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"));
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == whole) << r.err;
  unlink(copy.c_str());
  remove_all(file);
}

// Where table f's carry marks lie in a checkpoint of packed tables (checkpoint/format.h): after
// the table count, each table its layout byte, three figures, 1,024 marks, its low bytes, then
// the middle parts and top bytes of the buckets whose marks reach them.
off_t marks_of(const std::string& file, int f) {
  off_t at = layout_of(file).tables() + 4;
  for (int g = 0;; ++g) {
    const std::string marks = read_bytes(file, at + 13, 1024);
    if (g == f) return at + 13;
    const auto mid = static_cast<off_t>(
        std::count_if(marks.begin(), marks.end(), [](char m) { return m >= 1; }));
    const auto top = static_cast<off_t>(std::count(marks.begin(), marks.end(), 2));
    at += 13 + 1024 + (off_t{1} << 26) + mid * (off_t{2} << 16) + top * (off_t{1} << 16);
  }
}

// A checkpoint late in a run: counters past 255, past 65,535 and past 2^24, which the file
// holds in their middle parts and top bytes, and a largest counter past what the report shows
// of it. A long run of the five gets there after hours; added functions that send every text to
// few slots get there at the first report: few_slots puts them in 256 slots (the low ten bits
// of 32-bit FNV-1a, of which the derivatives of a tour reach few), one_slot all in one. Killed
// just after the first save, the run resumes to the uninterrupted run's bytes.
TEST(Resume, ALateCheckpointResumes) {
  const std::string file = temp("late");
  const std::string lib = HOPPATH_PILE_HASH;
  const std::vector<std::string> added = {"--hash-lib", lib + ":few_slots", "--hash-lib",
                                          lib + ":one_slot"};
  std::vector<std::string> args = with_checkpoint(file, "32768");
  args.insert(args.begin(), added.begin(), added.end());
  std::vector<std::string> plain_args = added;
  plain_args.insert(plain_args.end(), {"a8", "32768"});
  const Result whole = testing::run(HOPPATH_BINARY, plain_args);
  ASSERT_EQ(whole.status, kStopped) << whole.err;
  // The largest counters as the first report shows them: past 65,535, and one slot's
  // 67,108,863 by its last six digits.
  EXPECT_GT(shown_in(line_of(whole.out, "few_slots", "00,000,067,108,863")).max, 65535u);
  EXPECT_EQ(shown_in(line_of(whole.out, "one_slot", "00,000,067,108,863")).max, 108863u);
  Options o;
  o.stdout_path = temp("late.out");
  o.kill_when = after_save("", 1).when(file);
  o.env.push_back(kKillAfterFirstSave);
  const Result killed = testing::run(HOPPATH_BINARY, args, o);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  unlink(o.stdout_path.c_str());
  ASSERT_EQ(saved_tours(file), "1048576 tours");
  const std::string few = read_bytes(file, marks_of(file, 5), 1024);
  const std::string one = read_bytes(file, marks_of(file, 6), 1024);
  EXPECT_EQ(few[0], 1) << "the counters of few_slots carried into their middle parts";
  EXPECT_EQ(one[0], 2) << "the counter of one_slot carried into its top byte";
  const Result r = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_EQ(r.err, going_on(file, "1048576", "32768"));
  EXPECT_TRUE(r.out == whole.out) << r.out.size() << " bytes, want " << whole.out.size();
  remove_all(file);
}

// readelf's account of a file's GNU build ID, apart from the program's own reading of it.
std::string readelf_build_id(const std::string& file) {
  FILE* p = popen(("readelf -n " + file).c_str(), "r");
  if (p == nullptr) return "";
  char line[512];
  std::string id;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const std::string s = line;
    const size_t at = s.find("Build ID: ");
    if (at != std::string::npos && id.empty())
      id = s.substr(at + 10, s.find_last_not_of("\n") - at - 9);
  }
  pclose(p);
  return id;
}

// engine_runner is the same program built into another executable: another build. Its run
// of the same command refuses hoppath's checkpoint, naming both builds.
TEST(Resume, ACheckpointResumesOnlyWithTheBuildThatWroteIt) {
  const std::string file = temp("build");
  ASSERT_NE(first_checkpoint(file, "32768"), "none");
  const std::string before = digest(file);
  std::vector<std::string> args = with_checkpoint(file, "32768");
  args.insert(args.begin(), "3");
  const Result r = testing::run(HOPPATH_ENGINE_RUNNER, args);
  const std::string hoppath = readelf_build_id(HOPPATH_BINARY);
  const std::string runner = readelf_build_id(HOPPATH_ENGINE_RUNNER);
  ASSERT_EQ(hoppath.size(), 40u) << hoppath;
  ASSERT_NE(hoppath, runner);
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file +
                       " refused: written by another build (hoppath " HOPPATH_VERSION
                       ", build ID " +
                       hoppath + "), not by this one (hoppath " HOPPATH_VERSION ", build ID " +
                       runner + "); resume it with the build that wrote it, or remove " + file +
                       " to start the run again\n");
  EXPECT_EQ(digest(file), before);
  remove_all(file);
}

// "crc32 0x... of N bytes" of a file, from zlib and a grouping done here.
std::string checksum_of(const std::string& path) {
  const std::string d = digest(path);
  const uint64_t size = std::stoull(d.substr(0, d.find('/')));
  const unsigned long crc = std::stoul(d.substr(d.find('/') + 1));
  const std::string digits = std::to_string(size);
  std::string n;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) n += ',';
    n += digits[i];
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lx", crc);
  return std::string("crc32 ") + hex + " of " + n + " bytes";
}

// A --hash-lib file rebuilt at the same path with another function under the same name: the
// arguments are the same, the function is not, and its table would mix the two.
TEST(Resume, ALibraryRebuiltAtTheSamePathIsRefused) {
  const std::string file = temp("rebuilt");
  const std::string lib = temp("libmine.so");
  ASSERT_EQ(std::system(("cp " HOPPATH_USER_HASH " " + lib).c_str()), 0);
  const std::vector<std::string> added = {"--hash-lib", lib + ":fnv1a_32"};
  ASSERT_NE(first_checkpoint(file, "32768", added), "none");
  const std::string then = checksum_of(lib);
  ASSERT_EQ(
      std::system(
          ("cp " HOPPATH_REBUILT_HASH " " + lib + ".new && mv " + lib + ".new " + lib).c_str()),
      0);
  const std::string now = checksum_of(lib);
  ASSERT_NE(then, now);
  const std::string before = digest(file);
  std::vector<std::string> args = with_checkpoint(file, "32768");
  args.insert(args.begin(), added.begin(), added.end());
  const Result r = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file +
                       " refused: the added function fnv1a_32 is not the one it was saved with "
                       "(then " +
                       then + "; now " + now + ")\n");
  EXPECT_EQ(digest(file), before);
  remove_all(file);
  unlink(lib.c_str());
}

// The library behind a function of the catalogue, as ldd finds it for the program.
std::string library_of(const std::string& program, const std::string& name) {
  FILE* p = popen(("ldd " + program).c_str(), "r");
  if (p == nullptr) return "";
  char line[512];
  std::string path;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const std::string s = line;
    const size_t arrow = s.find("=> ");
    if (s.find(name) != std::string::npos && arrow != std::string::npos) {
      path = s.substr(arrow + 3, s.find(' ', arrow + 3) - arrow - 3);
    }
  }
  pclose(p);
  char real[4096];
  return realpath(path.c_str(), real) != nullptr ? real : path;
}

// A function of the catalogue is bound to the library's file and build: a checkpoint saved
// with another build of libxxhash (made here by changing the build saved) is refused.
TEST(Resume, ACatalogueFunctionFromAnotherLibraryBuildIsRefused) {
  const std::string file = temp("catalogue");
  const std::vector<std::string> added = {"--hash", "xxh32"};
  ASSERT_NE(first_checkpoint(file, "32768", added), "none");
  const std::string lib = library_of(HOPPATH_BINARY, "libxxhash");
  const std::string name = lib.substr(lib.rfind('/') + 1);
  const std::string id = readelf_build_id(lib);
  ASSERT_EQ(id.size(), 40u) << lib;
  const std::string now = name + ", build ID " + id;
  std::string then = now;
  then.back() = then.back() == '0' ? '1' : '0';
  const layout l = layout_of(file);
  ASSERT_EQ(l.what.size(), 1u);
  poke(file, l.what[0] + static_cast<off_t>(now.size()) - 1, then.back());
  reseal(file);
  std::vector<std::string> args = with_checkpoint(file, "32768");
  args.insert(args.begin(), added.begin(), added.end());
  const Result r = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.err,
            "hoppath: checkpoint " + file +
                " refused: the added function xxh32 is not the one it was saved with (then " +
                then + "; now " + now + ")\n");
  remove_all(file);
}

// While a run saves to FILE, a second run of it is refused at once, naming the first, and
// the first goes on; killed, the first leaves its lock file, which the next run takes over.
TEST(Resume, ASecondLiveRunOfOneCheckpointIsRefused) {
  const std::string file = temp("locked");
  pid_t first = 0;
  Result second;
  Options o;
  o.stdout_path = temp("locked.out");
  o.env.push_back(kKillAfterFirstSave);
  o.started = [&](pid_t pid) { first = pid; };
  const auto saved = after_save("", 1).when(file);
  bool tried = false;
  o.kill_when = [&](const std::string& out) {
    if (!tried && !out.empty()) {
      tried = true;
      second = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
    }
    return saved(out);
  };
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"), o);
  EXPECT_EQ(r.signal, SIGKILL);
  ASSERT_TRUE(tried);
  EXPECT_EQ(second.status, 75);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "hoppath: checkpoint " + file + " is in use by another run (process " +
                            std::to_string(first) + "): one run at a time saves to a checkpoint\n");
  EXPECT_NE(inode(file + ".lock"), 0u);
  const Result resumed = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(resumed.status, kStopped) << resumed.err;
  EXPECT_TRUE(resumed.out == plain("32768"));
  EXPECT_EQ(inode(file + ".lock"), 0u);
  remove_all(file);
  unlink(o.stdout_path.c_str());
}

// The lock holds for the checkpoint whatever names lead to it: while a run resumed from it
// goes on, runs through a hard link, a symbolic link and another spelling of its folder are
// refused at once, naming it, and it ends as the uninterrupted run does. A run through the
// link itself goes on from the checkpoint where it leads.
TEST(Resume, RunsThroughOtherNamesOfALiveRunsCheckpointAreRefused) {
  const std::string file = temp("named");
  ASSERT_NE(first_checkpoint(file, "49152"), "none");
  const std::string hard = file + ".hard", soft = file + ".soft";
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string spelt = folder + "/./" + file.substr(file.rfind('/') + 1);
  ASSERT_EQ(link(file.c_str(), hard.c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), soft.c_str()), 0);
  pid_t first = 0;
  std::vector<Result> others;
  Options o;
  o.stdout_path = temp("named.out");
  o.started = [&](pid_t pid) { first = pid; };
  o.kill_when = [&](const std::string& out) {
    // Once the saved output is out, the checkpoint is loaded, and the next save is a report
    // away: the file under every name is the one the run holds.
    if (others.empty() && !out.empty()) {
      for (const std::string& name : {hard, soft, spelt}) {
        others.push_back(testing::run(HOPPATH_BINARY, with_checkpoint(name, "49152")));
      }
    }
    return false;
  };
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"), o);
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == plain("49152"));
  ASSERT_EQ(others.size(), 3u);
  const char* const names[] = {"hard link", "symbolic link", "other spelling"};
  const std::string paths[] = {hard, soft, spelt};
  for (size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(others[i].status, 75) << names[i];
    EXPECT_EQ(others[i].out, "") << names[i];
    EXPECT_EQ(others[i].err, "hoppath: checkpoint " + paths[i] +
                                 " is in use by another run (process " + std::to_string(first) +
                                 "): one run at a time saves to a checkpoint\n")
        << names[i];
  }
  unlink(hard.c_str());
  unlink(o.stdout_path.c_str());
  remove_all(file);

  // Through the symbolic link, a run saves where it leads, resumes from there, and once it
  // meets its target removes the checkpoint there; the link stays, as the user made it.
  ASSERT_NE(first_checkpoint(soft, "32768"), "none");
  struct stat st;
  ASSERT_EQ(lstat(soft.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const Result resumed = testing::run(HOPPATH_BINARY, with_checkpoint(soft, "32768"));
  EXPECT_EQ(resumed.status, kStopped) << resumed.err;
  EXPECT_TRUE(resumed.out == plain("32768"));
  EXPECT_EQ(lstat(file.c_str(), &st), -1) << "the checkpoint is gone";
  ASSERT_EQ(lstat(soft.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  unlink(soft.c_str());
  remove_all(file);
}

// Ctrl-C, SIGTERM or SIGHUP in the middle of a save: the process ends by that signal, its
// temporary file and its lock file are gone, and the previous checkpoint is as it was.
TEST(Resume, ASignalMidSaveLeavesNoTemporaryFile) {
  const std::string file = temp("signalled");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string before = first_checkpoint(file, "49152");
    ASSERT_NE(before, "none");
    Options o;
    o.env = {"HOPPATH_TEST_SAVE_KILL_AT=100000000",
             "HOPPATH_TEST_SAVE_KILL_SIGNAL=" + std::to_string(sig)};
    o.stdout_path = temp("signalled.out");
    const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"), o);
    EXPECT_EQ(r.signal, sig) << r.status << " " << r.err;
    EXPECT_EQ(temps_of(file).size(), 0u) << sig;
    EXPECT_EQ(inode(file + ".lock"), 0u) << sig;
    EXPECT_EQ(digest(file), before) << sig;
    remove_all(file);
    unlink(o.stdout_path.c_str());
  }
}

// A folder that cannot be flushed after the rename: the new checkpoint is in place, and the
// message says so, and that a power loss may undo it; the save did not fail, and resumes.
TEST(Resume, AFolderThatCannotBeFlushedIsNotAFailedSave) {
  const std::string file = temp("unflushed");
  Options o;
  o.env = {"LD_PRELOAD=" HOPPATH_FAIL_FOLDER_FSYNC, kKillAfterFirstSave};
  o.stdout_path = temp("unflushed.out");
  o.kill_when = after_save("", 1).when(file);
  const Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"), o);
  EXPECT_EQ(r.signal, SIGKILL);
  const std::string folder = file.substr(0, file.rfind('/'));
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file + " is in place, but cannot flush its folder " +
                       folder +
                       " to the disk: Input/output error; a power loss may bring the previous "
                       "one back; the run goes on\n");
  EXPECT_EQ(saved_tours(file), "1048576 tours");
  const Result resumed = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(resumed.status, kStopped) << resumed.err;
  EXPECT_TRUE(resumed.out == plain("32768"));
  remove_all(file);
  unlink(o.stdout_path.c_str());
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
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file +
                       " refused: saved without --pairs, which this run has\n");
  EXPECT_EQ(digest(file), without);
  unlink(file.c_str());

  Options o;
  o.stdout_path = temp("pairs.out");
  o.kill_when = after_save("", 1).when(file);
  o.env.push_back(kKillAfterFirstSave);
  r = testing::run(HOPPATH_BINARY, pairs_args(), o);
  EXPECT_EQ(r.signal, SIGKILL) << r.err;
  unlink(o.stdout_path.c_str());
  const std::string with = digest(file);
  r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "32768"));
  EXPECT_EQ(r.status, kRefused);
  EXPECT_EQ(r.err, "hoppath: checkpoint " + file +
                       " refused: saved with --pairs, which this run is without\n");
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

// A --pairs checkpoint's pairs lines are held to the counters too: the last one's figure to
// theirs, less what the derivative after the report moment added (at most the largest counter),
// and every one's to what counters of its block's figures can hold. The checkpoint is a8
// 32768's at its first report; the expected figures are counted here from the first table's
// counters, all below 256.
TEST(Resume, PairsLinesNoCountersGiveAreRefused) {
  const std::string file = temp("pairs_lines");
  Options o;
  o.stdout_path = temp("pairs_lines.out");
  o.kill_when = after_save("", 1).when(file);
  o.env.push_back(kKillAfterFirstSave);
  std::vector<std::string> args = with_checkpoint(file, "32768");
  args.insert(args.begin(), "--pairs");
  const Result killed = testing::run(HOPPATH_BINARY, args, o);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  unlink(o.stdout_path.c_str());
  const Result whole = testing::run(HOPPATH_BINARY, {"--pairs", "a8", "32768"});
  ASSERT_EQ(whole.status, kStopped);
  const std::string pairs_of = "FNV1A_Vandrel : CollidingPairs = ";
  const size_t line_at = whole.out.find(pairs_of);
  ASSERT_NE(line_at, std::string::npos);
  const size_t saved_end = whole.out.find("CRC32C2_8slice: CollidingPairs = ");
  const size_t saved_size = whole.out.find('\n', saved_end) + 1;
  const std::string saved_output = whole.out.substr(0, saved_size);
  const size_t digits_at = line_at + pairs_of.size();
  const std::string digits =
      whole.out.substr(digits_at, whole.out.find('\n', digits_at) - digits_at);
  std::string plain_digits;
  for (const char ch : digits) {
    if (ch != ',') plain_digits += ch;
  }
  const uint64_t saved_pairs = std::stoull(plain_digits);
  const layout l = layout_of(file);
  ASSERT_EQ(read_bytes(file, l.figures() + 12, 1024), std::string(1024, '\0'));
  std::vector<uint8_t> counters;
  ASSERT_NO_FATAL_FAILURE(read_low_bytes(file, l, &counters));
  const byte_figures now = figures_of(counters);
  uint64_t pairs = 0;
  for (const uint8_t v : counters) pairs += uint64_t{v} * (v - (v > 0 ? 1 : 0)) / 2;
  const byte_figures saved = saved_figures(file, l);
  const std::string copy = file + ".good";
  ASSERT_EQ(std::system(("cp " + file + " " + copy).c_str()), 0);
  const std::string changed =
      "; the file was changed after it was written: to start the run again remove " + file;
  const auto with_pairs = [&](uint64_t p) {
    std::string out = saved_output;
    out.replace(digits_at, digits.size(), grouped(p));
    return out;
  };
  const struct {
    const char* what;
    uint64_t pairs;
    std::string reason;
  } cases[] = {
      {"the last pairs line past what the counters hold", saved_pairs + 1000,
       "the counters of the FNV1A_Vandrel table (" + grouped(now.free_slots) +
           " free slots, a largest counter of " + grouped(now.max) + " at " + grouped(now.at_max) +
           " slots, " + grouped(pairs) +
           " colliding pairs) are not one derivative past its saved report figures (" +
           grouped(saved.free_slots) + ", " + grouped(saved.max) + " at " + grouped(saved.at_max) +
           ", " + grouped(saved_pairs + 1000) + ")"},
      {"a pairs line below the derivatives its slots in use hold past one each", 0,
       "its last report block shows for FNV1A_Vandrel 0 colliding pairs with " +
           grouped(saved.free_slots) + " free slots, a largest counter of " + grouped(saved.max) +
           " at " + grouped(saved.at_max) + " slots, which no counters give"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("cp " + copy + " " + file).c_str()), 0);
    set_output(file, saved_output.size(), with_pairs(c.pairs));
    reseal(file);
    const std::string before = digest(file);
    const Result r = testing::run(HOPPATH_BINARY, args);
    EXPECT_EQ(r.status, kRefused) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "hoppath: checkpoint " + file + " refused: " + c.reason + changed + "\n")
        << c.what;
    EXPECT_EQ(digest(file), before) << c.what;
  }
  // As saved, it resumes.
  ASSERT_EQ(std::system(("cp " + copy + " " + file).c_str()), 0);
  const Result r = testing::run(HOPPATH_BINARY, args);
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == whole.out);
  unlink(copy.c_str());
  remove_all(file);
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
      {{"--checkpoint", file, "--checkpoint", file + "2", "a8", "1"},
       "hoppath: --checkpoint is given twice; a run has one checkpoint\n"},
      {{"--checkpoint", file, "--every", "5", "--every", "5", "a8", "1"},
       "hoppath: --every is given twice; a run has one spacing of saves\n"},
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

// A save that fails says why and the run goes on: the same bytes on stdout, no temporary
// file left, and at the end the checkpoint removed as after any run that meets its target.
// (That the previous checkpoint stays meanwhile is checkpoint_tests' to show.)
void expect_failed_save(const std::string& file, const Options& o, const std::string& error) {
  const std::string& want = plain("49152");
  ASSERT_NE(first_checkpoint(file, "49152"), "none");
  const std::string saved = saved_tours(file);
  Result r = testing::run(HOPPATH_BINARY, with_checkpoint(file, "49152"), o);
  EXPECT_EQ(r.status, kStopped) << r.err;
  EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, want " << want.size();
  const std::string resumed = going_on(file, saved, "49152");
  EXPECT_EQ(r.err.substr(0, resumed.size()), resumed) << r.err;
  r.err.erase(0, resumed.size());
  // "cannot write FILE.tmp.XXXXXX: ERROR", the X's six letters or digits of its own.
  const std::string head =
      "hoppath: cannot save checkpoint " + file + ": cannot write " + file + ".tmp.";
  const std::string tail = ": " + error + "; the run goes on\n";
  EXPECT_EQ(r.err.size(), head.size() + 6 + tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail) << r.err;
  EXPECT_EQ(temps_of(file).size(), 0u);
  EXPECT_EQ(inode(file), 0u);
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
