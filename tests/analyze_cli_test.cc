// Runs the hoppath-analyze binary itself: statuses, messages, whole runs, live pipes, the
// plot's file and what a terminal sees.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyze_exec.h"
#include "analyze_fixture.h"

namespace hoppath {
namespace {

// A fresh directory for each test, so that side-by-side runs and leftovers cannot meet.
std::string scratch() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir =
      ::testing::TempDir() + "analyze_" + t->name() + "_" + std::to_string(getpid()) + "/";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

std::string put(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

// The files in dir, for finding a temporary file left behind.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (d != nullptr) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Cli, ExitStatuses) {
  const std::string dir = scratch();
  const std::string fixture = put(dir + "ok.txt", preamble() + block_text(67108863, 24690213));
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
      {"/nonexistent/run.txt", 1, "", "cannot open /nonexistent/run.txt: No such file"},
  };
  for (const Case& c : cases) {
    const analyzed r = analyze(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << c.args << "\n" << r.err;
    // --help as read on an 80-column terminal.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // A refusal: one line, in the program's name.
    if (c.status != 0) {
      EXPECT_EQ(r.err.find("hoppath-analyze: "), 0u) << c.args << "\n" << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << "\n" << r.err;
    }
  }
}

// Input that holds no report says what it is instead of an empty count.
TEST(Cli, InputWithoutAReport) {
  const std::string dir = scratch();
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
  struct Case {
    std::string name, text;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"empty", "", 1, "not hoppath output: it is empty"},
      {"random bytes", junk, 1, "not hoppath output: none of its"},
      {"other text", "# Notes\nKT and hashes\n\nend\n", 1,
       "not hoppath output: none of its 4 lines is one hoppath prints"},
      {"before the first report", preamble(), 0,
       "no report yet: hoppath reports first after 1,048,576 tours (KT_derivatives = "
       "67,108,863), in a run with a COUNT of at least 16384"},
      {"usage text",
       "Hoppath.exe, revision 8raza, Vandrel, subrevision D (Selmar+).\n"
       "Example: D:\\>Hoppath a8 100000000\n",
       0, "no report yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = put(dir + "in.txt", c.text);
    const analyzed r = analyze(path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.find("hoppath-analyze: " + path + ": "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, c.status == 0 ? "blocks: 0 complete, 0 cut short; lines skipped: 0\n" : "");
    // The same from standard input.
    const analyzed s = analyze("", path);
    EXPECT_EQ(s.status, c.status);
    EXPECT_NE(s.err.find("<stdin>: " + c.err), std::string::npos) << s.err;
  }
  const analyzed d = analyze(dir);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "hoppath-analyze: " + dir + " is a directory, not hoppath output\n");
  EXPECT_EQ(d.out, "");
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

TEST(Cli, CsvForAWholeRun) {
  const std::string dir = scratch();
  const uint64_t step = 67108863;
  std::string text = preamble() + block_text(step, 24690213);            // 1-84, 85-89
  text += "CRC32K1_8slice: KT_derivatives = 00,000,067,108,863; 000\n";  // 90: stray and cut
  text += block_text(3 * step, 3300000);                                 // 91-95
  text += block_text(4 * step, 1200000).substr(0, 400);                  // 96-97, ends in 98
  const std::string path = put(dir + "run.txt", text);

  const analyzed r = analyze("--csv --svg " + dir + "run.svg " + path);
  EXPECT_EQ(r.status, 0);
  const std::string me = "hoppath-analyze: " + path;
  EXPECT_EQ(r.err, me + ":90: malformed report line; skipped\n" + me +
                       ":98: malformed report line; skipped\n" + me +
                       ":96: report block cut short after 2 of 5 lines, by the malformed line 98;"
                       " not counted\n");
  // The header and a row per function per block: no summary.
  const std::vector<std::string> lines = split(r.out, '\n');
  ASSERT_EQ(lines.size(), 1 + 2 * kFunctions);
  EXPECT_EQ(lines[0],
            "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
            "p_max_at_least,expected_at_max,verdict,pairs,expected_pairs,sd_pairs,z_pairs,"
            "p_pairs,weak,max_truncated,decided_by");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split(lines[i], ',');
    ASSERT_EQ(f.size(), 19u) << lines[i];
    // No pairs lines in this run, and blocks well before the free-slot test weakens: the free
    // slots decide.
    EXPECT_EQ(lines[i].substr(lines[i].size() - 14), ",,,,,,0,0,free") << lines[i];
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
    // The verdict column keeps the words it has always had.
    EXPECT_EQ(f[10], z > 3    ? "worse than random"
                     : z < -3 ? "more even than random"
                              : "consistent with random");
  }
  const std::string svg = slurp(dir + "run.svg");
  EXPECT_EQ(svg.substr(0, 5), "<?xml");
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Free counts set a given number of standard deviations from the ideal, by the Poisson
// limit of the mean and spread (off by O(1/m), far below a verdict's margin here).
uint64_t free_at(uint64_t n, double z) {
  const double m = double(kSlots), lam = double(n) / m;
  const double mean = m * std::exp(-lam);
  const double sd = std::sqrt(m * (std::exp(-lam) - (1 + lam) * std::exp(-2 * lam)));
  return static_cast<uint64_t>(std::llround(mean + z * sd));
}

// Six functions over three blocks, verdicts chosen here: the summary's counts, last z and
// ranking follow from them.
TEST(Cli, SummaryAfterTheLastBlock) {
  const std::string dir = scratch();
  const std::vector<std::string> names = with({"mine"});
  const double z[3][6] = {{40, 0.5, -8, 1, 2, 0}, {45, -1, -9, 6, 0.5, 1}, {50, 0.2, 1, -2, -7, 2}};
  std::string text = preamble({"mine"});
  for (int b = 0; b < 3; ++b) {
    const uint64_t n = 67108863 + 67108864 * uint64_t(b);
    for (int f = 0; f < 6; ++f) {
      text += report_text({names[f], n, 1, 8 + uint64_t(b), free_at(n, z[b][f]), 63}) + "\n";
    }
  }
  const std::string path = put(dir + "run.txt", text);
  // Wide: its lines are as long as they come, one each.
  const analyzed r = analyze("--wide " + path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const size_t at = r.out.find(
      "over the run: 3 blocks, the last at KT_derivatives = "
      "201,326,591 (3.000 keys a slot)\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at + r.out.substr(at).find('\n') + 1),
            "function        worse  consistent too even   last z\n"
            "FNV1A_Vandrel       3           0        0   +50.00\n"
            "CRC32K1_8slice      0           3        0    +0.20\n"
            "CRC32K2_8slice      0           1        2    +1.00\n"
            "CRC32C1_8slice      1           2        0    -2.00\n"
            "CRC32C2_8slice      0           2        1    -7.00\n"
            "mine                0           3        0    +2.00\n"
            // By hand from z: the last block's verdict, from the first block of its last run;
            // the runs of worse or too even blocks.
            "what changed over the run:\n"
            "FNV1A_Vandrel  worse from block 1 on; worse or too even in 3 blocks, 1 stretch: 1-3 "
            "worse\n"
            "CRC32K1_8slice consistent from block 1 on; never worse or too even\n"
            "CRC32K2_8slice consistent from block 3 on; worse or too even in 2 blocks, 1 stretch: "
            "1-2 too even\n"
            "CRC32C1_8slice consistent from block 3 on; worse or too even in 1 block, 1 stretch: 2 "
            "worse\n"
            "CRC32C2_8slice too even from block 3 on; worse or too even in 1 block, 1 stretch: 3 "
            "too even\n"
            "mine           consistent from block 1 on; never worse or too even\n"
            // No ties: CRC32K1_8slice and mine have the same counts but last z 1.8 apart.
            "ranking over the run, closest to random first: 1. CRC32K1_8slice 2. mine "
            "3. CRC32C2_8slice 4. CRC32C1_8slice 5. CRC32K2_8slice 6. FNV1A_Vandrel\n"
            "\n"
            "blocks: 3 complete, 0 cut short; lines skipped: 0\n");
  // The last block's table: nine columns a row, six rows, the added one last.
  EXPECT_NE(r.out.find("\nmine              10           1 "), std::string::npos) << r.out;
}

// By default every line fits in 80 columns: the legend, once at the top, the tables with
// their ranking, the summary; with and without pairs lines, with added functions whose names
// are as long as a label (14). --wide gives every column, wider than that.
TEST(Cli, DefaultOutputFitsEightyColumns) {
  const std::string dir = scratch();
  const std::vector<std::string> added = {"xxh32", "murmur3_32_abc"};
  const std::vector<std::string> names = with(added);
  for (const bool pairs : {false, true}) {
    SCOPED_TRACE(pairs);
    std::string text = preamble(added, pairs);
    for (uint64_t b = 1; b <= 3; ++b) {
      const uint64_t n = 67108864 * b - 1;
      text += block_text(n, free_at(n, 0), names);
      if (pairs) {
        std::vector<uint64_t> p;
        for (size_t f = 0; f < names.size(); ++f) p.push_back(n / 2 * (n - 1) / kSlots + 1000 * f);
        text += pairs_text(p, names);
      }
    }
    const std::string path = put(dir + "run.txt", text);
    const analyzed r = analyze(path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    size_t widest = 0, lines = 0;
    for (const std::string& line : split(r.out, '\n')) {
      widest = std::max(widest, line.size());
      ++lines;
    }
    EXPECT_LE(widest, 80u) << r.out;
    EXPECT_GT(lines, 3u * (3 + names.size()));
    EXPECT_EQ(r.out.rfind("z: how far a function is from an ideal random one", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("z: how far", 1), std::string::npos) << "once";
    EXPECT_NE(r.out.find("\nfunction       max p(max>=)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(pairs ? "  pairs  " : "  free  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nmurmur3_32_abc "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nover the run: 3 blocks"), std::string::npos) << r.out;

    const analyzed w = analyze("--wide " + path);
    size_t wide = 0;
    for (const std::string& line : split(w.out, '\n')) wide = std::max(wide, line.size());
    EXPECT_GT(wide, 120u) << w.out;
    EXPECT_NE(w.out.find(" ideal free "), std::string::npos) << w.out;
    EXPECT_EQ(w.out.find(" ideal pairs ") != std::string::npos, pairs) << w.out;
  }
}

// A run without pairs lines that goes on past the free-slot test's power: from the block with
// fewer than 100 slots expected free on (56 at 14 keys a slot, 7.6 at 16; 3,047 at 10), the note
// comes once and the free-slot verdicts are weak; the summary counts them apart and gives the
// last z before them. Maxima are set near an ideal function's so that they decide nothing.
TEST(Cli, WeakVerdictsPastTheFreeSlotTestsPower) {
  const std::string dir = scratch();
  const uint64_t m = kSlots;
  const uint64_t n[3] = {10 * m - 1, 14 * m - 1, 16 * m - 1};
  const uint64_t max[3] = {34, 42, 45};
  const double z[3][5] = {
      {20, 0.5, -1.5, 1.3, 0}, {1.4, 0.2, 0.1, -0.3, 2}, {0.5, 0, 0.4, 0.2, -0.5}};
  std::string text = preamble();
  for (int b = 0; b < 3; ++b) {
    for (int f = 0; f < 5; ++f) {
      text += report_text({kFunctionNames[f], n[b], 1, max[b], free_at(n[b], z[b][f]), 99}) + "\n";
    }
  }
  const std::string path = put(dir + "run.txt", text);
  const analyzed r = analyze("--wide " + path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string note =
      "From here on (KT_derivatives = 939,524,095, 14.000 keys a slot) an ideal function leaves "
      "fewer than 100 slots free (55.8 expected): the free-slot test has lost its power, and its "
      "verdicts are marked weak. hoppath --pairs adds a test that keeps it at every length of "
      "run.\nKT_derivatives = 939,524,095 (14.000 keys a slot)";
  const size_t at = r.out.find(note);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("From here on", at + 1), std::string::npos) << "said once";
  EXPECT_LT(r.out.find("\nFNV1A_Vandrel "), at);
  EXPECT_NE(r.out.find("  worse than random\n", 0), std::string::npos);
  EXPECT_GT(r.out.find("(weak)"), at);
  const size_t run = r.out.find("over the run: 3 blocks");
  ASSERT_NE(run, std::string::npos) << r.out;
  // The free counts are whole, so the z of the first block is the one chosen to within
  // 1 / sd = 0.02.
  const std::vector<std::string> rows = split(r.out.substr(run), '\n');
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[1], "function        worse  consistent too even   weak   last z");
  for (int f = 0; f < 5; ++f) {
    char name[32];
    int worse, consistent, even, weak;
    double last;
    ASSERT_EQ(std::sscanf(rows[2 + f].c_str(), "%31s %d %d %d %d %lf", name, &worse, &consistent,
                          &even, &weak, &last),
              6)
        << rows[2 + f];
    EXPECT_STREQ(name, kFunctionNames[f]);
    EXPECT_EQ(worse, f == 0 ? 1 : 0) << name;
    EXPECT_EQ(consistent, f == 0 ? 0 : 1) << name;
    EXPECT_EQ(even, 0) << name;
    EXPECT_EQ(weak, 2) << name;
    EXPECT_NEAR(last, z[0][f], 0.02) << name;
  }
  EXPECT_EQ(r.out.substr(run + r.out.substr(run).find("\nthe last z ") + 1),
            // Block 10 is the first report's, at 10 keys a slot; 14 and 16 are weak.
            "the last z is of block 10, the last with at least 100 slots expected free; past it "
            "the free-slot test has no power, and its verdicts are weak: they count as none of "
            "worse, consistent or too even\n"
            "what changed over the run:\n"
            "FNV1A_Vandrel  worse from block 10 on; worse or too even in 1 block, 1 stretch: 10 "
            "worse\n"
            "CRC32K1_8slice consistent from block 10 on; never worse or too even\n"
            "CRC32K2_8slice consistent from block 10 on; never worse or too even\n"
            "CRC32C1_8slice consistent from block 10 on; never worse or too even\n"
            "CRC32C2_8slice consistent from block 10 on; never worse or too even\n"
            // Last z 0, 0.5, 1.3 and 1.5: 0.5 ties with 0, 1.3 begins a group that 1.5 joins.
            "ranking over the run, closest to random first: 1. CRC32C2_8slice = CRC32K1_8slice "
            "3. CRC32C1_8slice = CRC32K2_8slice 5. FNV1A_Vandrel\n"
            "\n"
            "blocks: 3 complete, 0 cut short; lines skipped: 0\n");
  // Under --csv the note goes to stderr, and the weak column says which rows it concerns.
  const analyzed csv = analyze("--csv " + path);
  EXPECT_EQ(csv.err, "hoppath-analyze: " + note.substr(0, note.find('\n')) + "\n");
  const std::vector<std::string> csv_rows = split(csv.out, '\n');
  ASSERT_EQ(csv_rows.size(), 16u);
  for (size_t i = 1; i < csv_rows.size(); ++i) {
    EXPECT_EQ(csv_rows[i].substr(csv_rows[i].size() - 9), i <= 5 ? ",0,0,free" : ",1,0,free")
        << csv_rows[i];
  }
}

std::string old_plot() {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">old</svg>\n";
}

// Refused before anything is read, and the file named stays as it was.
TEST(Cli, PlotFilesRefused) {
  const std::string dir = scratch();
  const std::string run = put(dir + "run.txt", preamble() + block_text(67108863, 24690213));
  mkdir((dir + "sub").c_str(), 0755);
  struct Case {
    std::string args, in;
    int status;
    std::string why;
  };
  const Case cases[] = {
      {"--svg " + run + " " + run, "/dev/null", 2, run + ": it is the input file"},
      {"--svg " + run, run, 2, run + ": it is the input file"},  // the input on stdin
      {"--svg " + dir + "sub " + run, "/dev/null", 2, dir + "sub: it is a directory"},
      {"--svg /dev/null " + run, "/dev/null", 2, "/dev/null: it is not a regular file"},
      // The plot's name forgotten: the run's output is no plot to replace.
      {"--svg " + run, "/dev/null", 2, run + ": it holds something other than an SVG document"},
      {"--svg /nonexistent/z.svg " + run, "/dev/null", 1,
       "/nonexistent/z.svg: no file can be made beside it: No such file or directory"},
      {"--svg /proc/z.svg " + run, "/dev/null", 1, "/proc/z.svg: no file can be made beside it"},
  };
  const std::string before = slurp(run);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const analyzed r = analyze(c.args, c.in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("hoppath-analyze: will not write the plot to " + c.why), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line, nothing read
  }
  EXPECT_EQ(slurp(run), before);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"run.txt", "sub"}));
}

TEST(Cli, PlotReplacedWhole) {
  const std::string dir = scratch();
  const std::string run = put(dir + "run.txt", preamble() + block_text(67108863, 24690213));
  const std::string plot = put(dir + "z.svg", old_plot());
  chmod(plot.c_str(), 0640);
  symlink("z.svg", (dir + "link.svg").c_str());
  // Through a link: the file it names gets the plot, the link stays, the mode is kept.
  const analyzed r = analyze("--svg " + dir + "link.svg " + run);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string doc = slurp(plot);
  EXPECT_NE(doc.find("FNV1A_Vandrel"), std::string::npos);
  struct stat st;
  ASSERT_EQ(lstat((dir + "link.svg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(plot.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A run that is not hoppath's fails and leaves the old plot.
  put(plot, old_plot());
  const analyzed bad = analyze("--svg " + plot + " /dev/null");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(slurp(plot), old_plot());
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"link.svg", "run.txt", "z.svg"}));
}

// A live run cut short while the plot waits: the old plot stays whole, and a signal that
// lets the program clean up leaves no temporary file behind.
TEST(Cli, PlotSurvivesARunCutShort) {
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    const std::string dir = scratch();
    const std::string plot = put(dir + "z.svg", old_plot());
    live run({"--svg", plot});
    ASSERT_TRUE(run.send(preamble() + block_text(67108863, 24690213)));
    // Once the block's table is out, the temporary file exists.
    ASSERT_TRUE(run.wait_for("ranking"));
    EXPECT_EQ(entries(dir).size(), 2u);
    const int status = run.end(sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(slurp(plot), old_plot());
    if (sig != SIGKILL) {
      EXPECT_EQ(entries(dir), (std::vector<std::string>{"z.svg"}));
    }
  }
}

// hoppath runs for hours: each block must come out while the input is still open, not when
// it ends, with added functions as with the five.
TEST(Cli, TablesArriveWhileTheInputIsOpen) {
  for (const std::vector<std::string>& added :
       {std::vector<std::string>{}, std::vector<std::string>{"xxh32", "murmur3_32"}}) {
    live run({});
    ASSERT_TRUE(run.send(preamble(added) + block_text(67108863, 24690213, with(added))));
    EXPECT_TRUE(run.wait_for("ranking")) << run.got;
    EXPECT_NE(run.got.find("\n" + with(added).back() + " "), std::string::npos) << run.got;
    const int status = run.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Standard input from a terminal: one line says what is awaited and how to end it.
TEST(Cli, ReadingFromATerminal) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(ANALYZE_BIN, ANALYZE_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string got;
  char buf[4096];
  bool sent = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has gone
    got.append(buf, size_t(n));
    if (!sent && got.find("Ctrl-D ends it)") != std::string::npos) {
      sent = write(master, "\x04", 1) == 1;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got.find("hoppath-analyze: reading hoppath's output from standard input "
                     "(Ctrl-D ends it)\r\n"),
            0u)
      << got;
  EXPECT_NE(got.find("<stdin>: not hoppath output: it is empty"), std::string::npos) << got;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace hoppath
