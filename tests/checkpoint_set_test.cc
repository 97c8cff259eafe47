// Checkpoints across ranks, the ranks simulated in turn in one process: a real checkpoint of
// `hoppath a8 16385` (its state at its first report) is cut into shares and tied by a manifest,
// then read back as a job resumes. The expectations come from that checkpoint itself, read and
// checked as `hoppath` resumes it: the tables reassembled from the shares are its tables byte
// for byte, and the state is its state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "checkpoint/buckets_file.h"
#include "checkpoint/check.h"
#include "checkpoint/load.h"
#include "checkpoint/manifest.h"
#include "checkpoint/save.h"
#include "checkpoint/set.h"
#include "collisions/packed.h"
#include "collisions/slot_table.h"
#include "report/line.h"
#include "report/moment.h"
#include "report/names.h"
#include "tests/digest.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace hoppath {
namespace {

namespace fs = std::filesystem;
constexpr int n = kFunctions;
constexpr size_t kBucket = size_t{1} << kBucketBits;

// Tables as the engines map theirs: zero until touched.
struct tables_memory {
  tables_memory() {
    for (slot_table& t : t) {
      t = {};
      void* p = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      EXPECT_NE(p, MAP_FAILED);
      t.slots = static_cast<uint32_t*>(p);
      t.packed = true;
    }
  }
  ~tables_memory() {
    for (slot_table& t : t) munmap(t.slots, kTableBytes);
  }
  slot_table t[n];
};

// Rank r of `ranks` owns these buckets, as the engine across ranks splits them.
int first_bucket(int ranks, int r) {
  return static_cast<int>(int64_t{kBuckets} * r / ranks);
}

set_rank rank_of(int ranks, int r, uint64_t job) {
  return {ranks, r, first_bucket(ranks, r), first_bucket(ranks, r + 1), job};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file in a folder by name, with its size and crc32.
std::map<std::string, std::string> folder_state(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    files[e.path().filename()] = testing::digest(e.path());
  }
  return files;
}

// A save of the state c and tables by `ranks` ranks, in turn, as the three steps go; `steps`
// stops it early, as a job that dies there: 1 after the shares of ranks below `shares_done`,
// 2 after every share and the manifest's temporary file, 3 after the manifest's rename, 4 the
// whole save with its settle.
struct save_plan {
  int ranks = 3;
  uint64_t job = 1;
  uint64_t save = 1;
  int steps = 4;
  int shares_done = 0;
};

void save_set(const std::string& file, const checkpoint& c, const slot_table* tables,
              const save_plan& p) {
  std::vector<share_saved> saved(p.ranks);
  std::string error;
  for (int r = 0; r < p.ranks; ++r) {
    if (p.steps == 1 && r == p.shares_done) return;
    const set_rank me = rank_of(p.ranks, r, p.job);
    written_checkpoint w;
    ASSERT_TRUE(write_set_share(file, c, me, p.save, c.tours, c.derivatives, tables, n, &w, &error))
        << error;
    saved[r] = saved_share(w, commit_checkpoint(w, &error), me);
    ASSERT_EQ(saved[r].on_disk, 1u) << error;
  }
  written_checkpoint w;
  ASSERT_TRUE(write_set_manifest(file, c, rank_of(p.ranks, 0, p.job), p.save, tables, n,
                                 saved.data(), &w, &error))
      << error;
  if (p.steps == 2) {
    close(w.fd);
    return;
  }
  ASSERT_EQ(commit_checkpoint(w, &error), commit_result::done) << error;
  if (p.steps == 3) return;
  for (int r = 0; r < p.ranks; ++r) settle_shares(file, r, p.save);
}

// A resume by a job of `ranks` ranks, in turn, as the three steps go.
struct resumed {
  load_result result = load_result::refused;
  std::string reason;
  manifest m;
};

resumed resume_set(const std::string& file, const checkpoint_key& want, int ranks,
                   slot_table* tables) {
  resumed out;
  out.result = read_set_manifest(file, want, ranks, &out.m, tables, n, &out.reason);
  if (out.result != load_result::loaded) return out;
  std::vector<share_status> statuses(ranks);
  for (int r = 0; r < ranks; ++r) {
    const share_expected e = expected_share(out.m, r);
    statuses[r] = load_set_share(file, want, e, rank_of(ranks, r, 0), tables, n);
  }
  out.result = decide_set(file, want, &out.m, tables, n, statuses.data(), &out.reason);
  return out;
}

// Buckets where the fixture's tables carry: the first of rank 1 of 3, and the last.
constexpr int kTopBucket = 341;
constexpr int kMidBucket = kBuckets - 1;

// Moves `count` counts of table t into one slot of `bucket`, by bump as the engine counts,
// taken from slots whose buckets have no carries: the counters still sum to the derivatives.
void gather_into(slot_table& t, int bucket, uint32_t count) {
  uint8_t* low = low_part(t);
  uint32_t taken = 0;
  for (size_t i = 0; taken < count && i < kSlots; ++i) {
    const int b = static_cast<int>(i >> kBucketBits);
    if (t.carried[b] != kNoCarry || b == kTopBucket || b == kMidBucket || low[i] == 0) continue;
    --low[i];
    ++taken;
  }
  ASSERT_EQ(taken, count);
  for (uint32_t k = 0; k < count; ++k) bump(t, static_cast<uint32_t>(bucket * kBucket + 77));
}

// Makes table f's saved report figures, and its line in the last report block, those of its
// counters as they now are, counted here slot by slot: what a run at these counters saves
// where the derivative after the report moment went to a slot below the largest counter.
void refigure(checkpoint& c, slot_table& t, int f) {
  uint32_t free = 0, max = 0, at = 0;
  for (size_t i = 0; i < kSlots; ++i) {
    const uint32_t v = counter(t, i);
    free += v == 0;
    if (v > max) {
      max = v;
      at = 0;
    }
    at += v == max;
  }
  const uint64_t d = report_count(reports_within(c.tours) - 1);
  char was[kReportLineSize], now[kReportLineSize];
  format_report_line(was, kFunctionNames[f], d, {t.free_slots, t.max_collisions, t.slots_at_max});
  t.free_slots = free;
  t.max_collisions = max;
  t.slots_at_max = at;
  format_report_line(now, kFunctionNames[f], d, {free, max, at});
  const size_t line = c.output.rfind(was);
  ASSERT_NE(line, std::string::npos) << was;
  c.output.replace(line, std::strlen(was), now);
}

// The real checkpoint, made once: its file, its state as hoppath resumes it, the key of the
// run that resumes it, and its tables with carries added.
class Set : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir_ = new std::string(::testing::TempDir() + "checkpoint_set_" + std::to_string(getpid()));
    fs::create_directories(*dir_);
    const std::string real = *dir_ + "/real.ckpt";
    testing::Options o;
    o.env = {"HOPPATH_TEST_KILL_AFTER_SAVE=1"};
    const testing::Result r =
        testing::run(HOPPATH_BINARY, {"--checkpoint", real, "--every", "0", "a8", "16385"}, o);
    ASSERT_EQ(r.signal, SIGKILL) << r.err;
    tables_ = new tables_memory;
    state_ = new checkpoint;
    std::string reason;
    ASSERT_EQ(read_checkpoint(real, state_, tables_->t, n, &reason), load_result::loaded) << reason;
    fs::remove(real);
    fs::remove(real + ".lock");
    // The run resuming is the one saved: its settings and allocation lines are what the saved
    // output begins with, up to the last table's allocation line.
    want_ = new checkpoint_key(*state_);
    size_t head = 0;
    for (int f = 0; f < n; ++f) head = state_->output.find(" ... OK\n", head) + 8;
    want_->settings_lines = state_->output.substr(0, head);
    checkpoint held = *state_;
    ASSERT_EQ(check_checkpoint(&held, *want_, tables_->t, n, &reason), check_result::same_run)
        << reason;
    gather_into(tables_->t[0], kTopBucket, (1u << 24) + 300);
    gather_into(tables_->t[3], kMidBucket, 300);
    ASSERT_EQ(tables_->t[0].carried[kTopBucket], kCarriedToTop);
    ASSERT_EQ(tables_->t[3].carried[kMidBucket], kCarriedToMid);
    refigure(*state_, tables_->t[0], 0);
    refigure(*state_, tables_->t[3], 3);
    held = *state_;
    ASSERT_EQ(check_checkpoint(&held, *want_, tables_->t, n, &reason), check_result::same_run)
        << reason;
    printed_ = new std::string(held.output);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete tables_;
    delete state_;
    delete want_;
    delete printed_;
  }

  // A folder of its own for a test.
  static std::string folder(const std::string& name) {
    const std::string d = *dir_ + "/" + name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }

  // The reassembled tables are the saved ones, the state the saved state.
  static void expect_same_state(const resumed& got, const slot_table* back,
                                const std::string& what) {
    ASSERT_EQ(got.result, load_result::loaded) << what << ": " << got.reason;
    EXPECT_EQ(got.m.tours, state_->tours) << what;
    EXPECT_EQ(got.m.derivatives, state_->derivatives) << what;
    EXPECT_EQ(std::memcmp(got.m.last_tour, state_->last_tour, sizeof state_->last_tour), 0) << what;
    EXPECT_TRUE(got.m.output == *printed_) << what;
    for (int f = 0; f < n; ++f) {
      const slot_table& a = tables_->t[f];
      const slot_table& b = back[f];
      EXPECT_EQ(std::memcmp(a.carried, b.carried, kBuckets), 0) << what << ": table " << f;
      EXPECT_EQ(std::memcmp(a.slots, b.slots, kTableBytes), 0) << what << ": table " << f;
      EXPECT_EQ(a.free_slots, b.free_slots) << what;
      EXPECT_EQ(a.max_collisions, b.max_collisions) << what;
      EXPECT_EQ(a.slots_at_max, b.slots_at_max) << what;
    }
  }

  static std::string* dir_;
  static tables_memory* tables_;
  static checkpoint* state_;
  static checkpoint_key* want_;
  static std::string* printed_;  // what the resumed run prints up to the save
};

std::string* Set::dir_;
tables_memory* Set::tables_;
checkpoint* Set::state_;
checkpoint_key* Set::want_;
std::string* Set::printed_;

TEST_F(Set, SharesReassembleTheTablesOnAnyNumberOfRanks) {
  for (const int ranks : {1, 2, 3, 7}) {
    const std::string what = std::to_string(ranks) + " ranks";
    const std::string file = folder("ranks") + "/run.ckpt";
    save_set(file, *state_, tables_->t, {.ranks = ranks, .job = 77});
    std::vector<std::string> want_files = {"run.ckpt"};
    for (int r = 0; r < ranks; ++r)
      want_files.push_back(fs::path(share_path(file, 1, r)).filename());
    std::vector<std::string> files;
    for (const auto& [name, digest] : folder_state(fs::path(file).parent_path()))
      files.push_back(name);
    std::sort(want_files.begin(), want_files.end());
    EXPECT_EQ(files, want_files) << what;
    tables_memory back;
    expect_same_state(resume_set(file, *want_, ranks, back.t), back.t, what);
  }
}

TEST_F(Set, NoManifestMeansStartFromTheBeginning) {
  const std::string file = folder("none") + "/run.ckpt";
  // Shares without a manifest, as a job that died during its first save leaves.
  save_set(file, *state_, tables_->t, {.steps = 1, .shares_done = 2});
  tables_memory back;
  EXPECT_EQ(resume_set(file, *want_, 3, back.t).result, load_result::missing);
}

// A job that dies at any step of a save leaves the previous save, or the new one once the
// manifest is renamed; what it leaves besides goes at the next save's settle.
TEST_F(Set, AJobThatDiesDuringASaveLeavesOneWholeSave) {
  const struct {
    const char* what;
    save_plan second;
    uint64_t loads;
  } cases[] = {
      {"no share of save 2 written", {.save = 2, .steps = 1, .shares_done = 0}, 1},
      {"two of the three shares written", {.save = 2, .steps = 1, .shares_done = 2}, 1},
      {"the manifest written, not renamed", {.save = 2, .steps = 2}, 1},
      {"the manifest renamed, nothing settled", {.save = 2, .steps = 3}, 2},
  };
  for (const auto& c : cases) {
    const std::string file = folder("died") + "/run.ckpt";
    save_set(file, *state_, tables_->t, {});
    save_set(file, *state_, tables_->t, c.second);
    tables_memory back;
    const resumed got = resume_set(file, *want_, 3, back.t);
    expect_same_state(got, back.t, c.what);
    EXPECT_EQ(got.m.save, c.loads) << c.what;
    // The next save is save 3; once it settles, only its files are left (and a manifest's
    // temporary file, which the lock of the next job removes).
    save_set(file, *state_, tables_->t, {.save = 3});
    std::vector<std::string> left;
    for (const auto& [name, digest] : folder_state(fs::path(file).parent_path())) {
      if (!name.starts_with("run.ckpt.tmp.")) left.push_back(name);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"run.ckpt", "run.ckpt.save-3.rank-0",
                                              "run.ckpt.save-3.rank-1", "run.ckpt.save-3.rank-2"}))
        << c.what;
  }
}

// A process killed while it writes a share, as the job's rank would be, leaves the previous
// save loadable and a temporary file that the next settle of that rank removes.
TEST_F(Set, KilledWhileWritingAShareLeavesThePreviousSave) {
  const std::string file = folder("killed") + "/run.ckpt";
  save_set(file, *state_, tables_->t, {});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv(kSaveKillAtVariable, "5000000", 1);
    std::string error;
    written_checkpoint w;
    write_set_share(file, *state_, rank_of(3, 1, 1), 2, state_->tours, state_->derivatives,
                    tables_->t, n, &w, &error);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  int temps = 0;
  for (const auto& [name, digest] : folder_state(fs::path(file).parent_path())) {
    temps += name.starts_with("run.ckpt.save-2.rank-1.tmp.");
  }
  EXPECT_EQ(temps, 1);
  tables_memory back;
  const resumed got = resume_set(file, *want_, 3, back.t);
  expect_same_state(got, back.t, "killed mid-share");
  EXPECT_EQ(got.m.save, 1u);
  EXPECT_EQ(settle_shares(file, 1, 1), 1);
  EXPECT_EQ(settle_shares(file, 1, 1), 0);
}

// Flips one byte of a file and seals it again with the crc32 of its new bytes: a change that
// the file's own checksum cannot show.
void reseal_flipped(const std::string& path, size_t at) {
  std::string bytes = read_file(path);
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
  write_file(path, bytes);
}

// Each refusal of a set, with its reason, and every file in the folder left byte for byte.
TEST_F(Set, EachRefusalSaysWhyAndLeavesEveryFile) {
  const std::string dir = folder("refused");
  const std::string file = dir + "/run.ckpt";
  const std::string aside = folder("aside");
  // Save 1 of job 1, whose share of rank 1 is kept aside; then save 2, whose settle removes
  // the rest of save 1.
  save_set(file, *state_, tables_->t, {.steps = 3});
  fs::copy_file(share_path(file, 1, 1), aside + "/older");
  save_set(file, *state_, tables_->t, {.save = 2});
  const std::string share1 = share_path(file, 2, 1);
  const std::string share2 = share_path(file, 2, 2);
  // Job 5's save 2 of the same state, and a share for another run (another COUNT).
  const std::string other = aside + "/run.ckpt";
  save_set(other, *state_, tables_->t, {.job = 5, .save = 2});
  checkpoint foreign = *state_;
  foreign.target = 16386 * 64;
  {
    written_checkpoint w;
    std::string error;
    ASSERT_TRUE(write_set_share(aside + "/foreign", foreign, rank_of(3, 1, 1), 2, state_->tours,
                                state_->derivatives, tables_->t, n, &w, &error));
    ASSERT_EQ(commit_checkpoint(w, &error), commit_result::done) << error;
  }
  const std::string manifest_bytes = read_file(file);
  const std::string share1_bytes = read_file(share1);

  const std::string advice1 = "; put the share rank 1 saved with " + file +
                              " in its place, or remove " + file + " to start the run again";
  const std::string restart = ", or remove " + file + " to start the run again";
  checkpoint_key other_count = *want_;
  other_count.target = 16386 * 64;
  const struct {
    const char* what;
    std::function<void()> arrange;  // what the user did to the folder; undone after the case
    int ranks;
    const checkpoint_key* want;
    std::string reason;
  } cases[] = {
      {"fewer ranks", [] {}, 2, want_,
       "saved by 3 ranks, and this job has 2; run it on 3 (mpirun -np 3)" + restart},
      {"more ranks", [] {}, 4, want_,
       "saved by 3 ranks, and this job has 4; run it on 3 (mpirun -np 3)" + restart},
      {"a missing share", [&] { fs::rename(share2, aside + "/moved"); }, 3, want_,
       "the share of rank 2 of 3, " + share2 +
           ", is missing; put it there on the machine rank 2 runs on (copied from the one it was "
           "saved on)" +
           restart},
      {"a foreign share",
       [&] {
         fs::copy_file(share_path(aside + "/foreign", 2, 1), share1,
                       fs::copy_options::overwrite_existing);
       },
       3, want_,
       "the share of rank 1 of 3, " + share1 +
           ": saved for another COUNT: its tour target is 1,048,704, this run's 1,048,640" +
           advice1},
      {"an older share",
       [&] { fs::copy_file(aside + "/older", share1, fs::copy_options::overwrite_existing); }, 3,
       want_,
       "the share of rank 1 of 3, " + share1 +
           ": it is of save 1, older than the manifest's save 2" + advice1},
      {"a share of another job's save",
       [&] {
         fs::copy_file(share_path(other, 2, 1), share1, fs::copy_options::overwrite_existing);
       },
       3, want_,
       "the share of rank 1 of 3, " + share1 +
           ": it is of another job's save 2 than the manifest (a mix of two saves)" + advice1},
      {"another job's manifest",
       [&] { fs::copy_file(other, file, fs::copy_options::overwrite_existing); }, 3, want_,
       "the share of rank 0 of 3, " + share_path(file, 2, 0) +
           ": it is of another job's save 2 than the manifest (a mix of two saves); put the share "
           "rank 0 saved with " +
           file + " in its place" + restart},
      {"another rank's share",
       [&] { fs::copy_file(share2, share1, fs::copy_options::overwrite_existing); }, 3, want_,
       "the share of rank 1 of 3, " + share1 + ": it is the share of rank 2 of 3" + advice1},
      {"a truncated share", [&] { write_file(share1, share1_bytes.substr(0, 1000)); }, 3, want_,
       "the share of rank 1 of 3, " + share1 + ": truncated: 1000 bytes of " +
           std::to_string(share1_bytes.size()) + advice1},
      {"a corrupted share",
       [&] {
         std::string b = share1_bytes;
         b[b.size() / 2] ^= 4;
         write_file(share1, b);
       },
       3, want_,
       "the share of rank 1 of 3, " + share1 + ": checksum mismatch (the file is corrupted)" +
           advice1},
      {"a share changed and sealed again", [&] { reseal_flipped(share1, share1_bytes.size() / 2); },
       3, want_,
       "the share of rank 1 of 3, " + share1 + ": it is not the share the manifest records ("},
      {"a truncated manifest", [&] { write_file(file, manifest_bytes.substr(0, 100)); }, 3, want_,
       "truncated: 100 bytes of " + std::to_string(manifest_bytes.size()) +
           "; to start the run again remove " + file},
      {"another run's manifest", [] {}, 3, &other_count,
       "saved for another COUNT: its tour target is 1,048,640, this run's 1,048,704"},
  };
  for (const auto& c : cases) {
    // Copies of what a case changes, put back after it.
    fs::copy_file(share1, aside + "/share1", fs::copy_options::overwrite_existing);
    c.arrange();
    const std::map<std::string, std::string> before = folder_state(dir);
    tables_memory back;
    const resumed got = resume_set(file, *c.want, c.ranks, back.t);
    EXPECT_EQ(got.result, load_result::refused) << c.what;
    EXPECT_TRUE(got.reason.starts_with(c.reason))
        << c.what << ":\n  " << got.reason << "\nwant\n  " << c.reason;
    EXPECT_EQ(got.reason.find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(folder_state(dir), before) << c.what << ": a file changed";
    write_file(file, manifest_bytes);
    fs::copy_file(aside + "/share1", share1, fs::copy_options::overwrite_existing);
    if (fs::exists(aside + "/moved")) fs::rename(aside + "/moved", share2);
  }
  // The folder as it was: the set resumes.
  tables_memory back;
  expect_same_state(resume_set(file, *want_, 3, back.t), back.t, "after the refusals");
}

// A share changed with the manifest sealed again to match it: each file is whole and each
// share the one its manifest records, but the shares' counters together no longer sum to the
// derivatives, or no longer give the manifest's report figures (the expected figures counted
// here slot by slot).
TEST_F(Set, SharesThatAreNoStateOfTheRunAreRefused) {
  slot_table* t = tables_->t;
  uint8_t* const first = low_part(t[2]) + size_t(first_bucket(2, 1)) * kBucket;
  // A slot of rank 1's whose low byte takes one more without a carry.
  uint8_t* up = first;
  while (*up == 255) ++up;
  // One of rank 1's at 3 or more (and below 255), and the next two free ones after it.
  uint8_t* from = first;
  while (*from < 3 || *from == 255) ++from;
  uint8_t* free1 = from;
  while (*free1 != 0) ++free1;
  uint8_t* free2 = free1 + 1;
  while (*free2 != 0) ++free2;
  // What the tables together hold with two counts moved into free slots, counted here.
  uint32_t free_slots = 0, max = 0, at = 0;
  *from -= 2;
  ++*free1;
  ++*free2;
  for (size_t i = 0; i < kSlots; ++i) {
    const uint32_t v = counter(t[2], i);
    free_slots += v == 0;
    if (v > max) {
      max = v;
      at = 0;
    }
    at += v == max;
  }
  *from += 2;
  --*free1;
  --*free2;
  const auto g = [](uint64_t v) { return fixtures::grouped(v); };
  const struct {
    const char* what;
    std::function<void(int)> change;  // +1 to make it, -1 to undo it
    std::string reason;
  } cases[] = {
      {"a count more", [&](int d) { *up = static_cast<uint8_t>(*up + d); },
       std::string("the counters of the ") + kFunctionNames[2] +
           " table sum to 67,108,865, not to its derivative count 67,108,864"},
      {"two counts moved into free slots",
       [&](int d) {
         *from = static_cast<uint8_t>(*from - 2 * d);
         *free1 = static_cast<uint8_t>(*free1 + d);
         *free2 = static_cast<uint8_t>(*free2 + d);
       },
       std::string("the counters of the ") + kFunctionNames[2] + " table (" + g(free_slots) +
           " free slots, a largest counter of " + g(max) + " at " + g(at) +
           " slots) are not one derivative past its saved report figures (" + g(t[2].free_slots) +
           ", " + g(t[2].max_collisions) + " at " + g(t[2].slots_at_max) + ")"},
  };
  for (const auto& c : cases) {
    const std::string file = folder("summed") + "/run.ckpt";
    const set_rank me = rank_of(2, 1, 9);
    std::vector<share_saved> saved(2);
    std::string error;
    for (int r = 0; r < 2; ++r) {
      written_checkpoint w;
      const set_rank rank = rank_of(2, r, 9);
      if (r == 1) c.change(1);
      const bool written = write_set_share(file, *state_, rank, 1, state_->tours,
                                           state_->derivatives, t, n, &w, &error);
      if (r == 1) c.change(-1);
      ASSERT_TRUE(written) << error;
      saved[r] = saved_share(w, commit_checkpoint(w, &error), rank);
    }
    written_checkpoint w;
    ASSERT_TRUE(write_set_manifest(file, *state_, me, 1, t, n, saved.data(), &w, &error));
    ASSERT_EQ(commit_checkpoint(w, &error), commit_result::done);
    tables_memory back;
    const resumed got = resume_set(file, *want_, 2, back.t);
    EXPECT_EQ(got.result, load_result::refused) << c.what;
    EXPECT_EQ(got.reason, c.reason +
                              "; the file was changed after it was written: to start the run "
                              "again remove " +
                              file)
        << c.what;
  }
}

// A save whose share did not reach the disk on some rank has no manifest: the previous stays.
TEST_F(Set, AManifestWaitsForEveryShare) {
  const std::string file = folder("unsaved") + "/run.ckpt";
  share_saved saved[2] = {{1, 0, 512, 7, 100}, {0, 512, 1024, 8, 100}};
  written_checkpoint w;
  std::string error;
  EXPECT_FALSE(
      write_set_manifest(file, *state_, rank_of(2, 0, 1), 1, tables_->t, n, saved, &w, &error));
  EXPECT_EQ(error, "the share of rank 1 is not on the disk");
  EXPECT_FALSE(fs::exists(file));
  // A share in place whose folder could not be flushed counts as not on the disk.
  written_checkpoint share;
  share.size = 10;
  EXPECT_EQ(saved_share(share, commit_result::in_place_unflushed, rank_of(2, 1, 1)).on_disk, 0u);
  EXPECT_EQ(saved_share(share, commit_result::done, rank_of(2, 1, 1)).on_disk, 1u);
}

// The settle removes a rank's own shares of other saves and their temporary files, and no
// other name: the names are FILE's with the suffixes share_path writes, and a FILE that looks
// like a pattern is only a name.
TEST_F(Set, SettleRemovesOnlyThisRanksSharesOfOtherSaves) {
  const std::string dir = folder("settle");
  const std::string file = dir + "/r%r.ckpt";
  EXPECT_EQ(share_path(file, 12, 3), dir + "/r%r.ckpt.save-12.rank-3");
  EXPECT_EQ(share_lock_name(file, 0), file);
  EXPECT_EQ(share_lock_name(file, 3), dir + "/r%r.ckpt.rank-3");
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"r%r.ckpt.save-1.rank-1", true},
      {"r%r.ckpt.save-3.rank-1", true},
      {"r%r.ckpt.save-3.rank-1.tmp.a1B2c3", true},
      {"r%r.ckpt.save-2.rank-1", false},  // the save kept
      {"r%r.ckpt.save-2.rank-1.tmp.a1B2c3", false},
      {"r%r.ckpt.save-1.rank-10", false},  // rank 10's
      {"r%r.ckpt.save-1.rank-0", false},
      {"r%r.ckpt.save-01.rank-1", false},  // digits share_path does not write
      {"r%r.ckpt.save-0.rank-1", false},
      {"r%r.ckpt.save--1.rank-1", false},
      {"r%r.ckpt.save-1.rank-1.bak", false},
      {"r%r.ckpt.save-1.rank-1.tmp.a1B2c", false},
      {"r%r.ckpt.save-1.rank-1.tmp.a1B2c3d", false},
      {"r%r.ckpt", false},
      {"r1.ckpt.save-1.rank-1", false},
      {"xr%r.ckpt.save-1.rank-1", false},
  };
  for (const auto& c : cases) write_file(dir + "/" + c.name, "x");
  fs::create_directory(dir + "/r%r.ckpt.save-4.rank-1");  // not a file
  fs::create_symlink(dir + "/r%r.ckpt", dir + "/r%r.ckpt.save-5.rank-1");
  EXPECT_EQ(settle_shares(file, 1, 2), 3);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir + "/r%r.ckpt.save-4.rank-1"));
  EXPECT_TRUE(fs::is_symlink(dir + "/r%r.ckpt.save-5.rank-1"));
  // Once the run is over: none kept.
  EXPECT_EQ(settle_shares(file, 1, 0), 2);
  EXPECT_FALSE(fs::exists(dir + "/r%r.ckpt.save-2.rank-1"));
}

}  // namespace
}  // namespace hoppath
