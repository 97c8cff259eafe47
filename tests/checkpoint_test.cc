// The checkpoint file on small fixtures: one or two tables, a short output. What is loaded is
// compared with the memory that was saved; the file's size with the layout worked out by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/save.h"
#include "checkpoint/temp.h"
#include "collisions/slot_table.h"
#include "tests/checkpoint_files.h"
#include "tests/digest.h"

namespace hoppath {
namespace {

// Saves counter tables with save_checkpoint, loads them back and damages the file on purpose, to
// pin down the layout and the exact reasons for refusal. The Saved fixture writes one file from
// two packed tables before its tests and keeps the path, the tables and the file's bytes in
// statics; the tests read these and make changes only in copies under other names. Expected
// positions come from constants added up by hand, so the sample's strings, the two carried buckets
// and those sums have to change together. expect_refused holds the checks that refusals share, and
// the later tests make a save fail or die and look at what stays on disk.
constexpr size_t kBucket = size_t{1} << kBucketBits;
// Both bucket numbers must stay below kBuckets. Keeping them far apart leaves uncarried buckets
// before, between and after them, so upper parts read back in the wrong place would show.
constexpr int kMidBucket = 3;    // carried into the middle parts only
constexpr int kTopBucket = 700;  // carried into the top parts as well

// A fresh table, zeroed as the engines' are.
struct table_memory {
  // Maps memory that the destructor unmaps. Copies of t, as the tests make for their arrays, have
  // marks and counters of their own but share these slots, so they must not outlive this object.
  explicit table_memory(bool packed) {
    void* p =
        mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // EXPECT and not ASSERT, because the fatal form returns from the function, which a constructor
    // does not allow.
    EXPECT_NE(p, MAP_FAILED);
    t = {};
    t.slots = static_cast<uint32_t*>(p);
    t.packed = packed;
  }
  ~table_memory() { munmap(t.slots, kTableBytes); }
  uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(t.slots); }
  slot_table t;
};

// Counters of every kind: low bytes everywhere, middle and top parts in two buckets.
void fill_packed(slot_table& t, uint32_t seed) {
  // The packed layout by offset: kSlots low bytes, then kSlots 16-bit middle parts, then kSlots
  // top bytes from 3 * kSlots, which together fill the 4 * kSlots bytes of the plain form.
  auto* low = reinterpret_cast<uint8_t*>(t.slots);
  // The product is 64 bits wide and the cast keeps its bits 13 to 20: slot 1 with seed 1 gives
  // 2654435762 >> 13 = 324027, stored as 187. Seeds 1 and 2 differ here in only one slot of 8192;
  // the upper parts and the counters are what tell the two tables apart.
  for (size_t i = 0; i < kSlots; ++i) low[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  auto* mid = reinterpret_cast<uint16_t*>(low + kSlots);
  uint8_t* top = low + 3 * kSlots;
  for (size_t i = 0; i < kBucket; ++i) {
    mid[kMidBucket * kBucket + i] = static_cast<uint16_t>(i * 7 + seed);
    mid[kTopBucket * kBucket + i] = static_cast<uint16_t>(i * 11 + seed);
    top[kTopBucket * kBucket + i] = static_cast<uint8_t>(i + seed);
  }
  // The marks must agree with the parts filled above, since a save writes upper parts only for
  // marked buckets. A top mark stands for the middle part too: bucket 700 has both in the file.
  t.carried[kMidBucket] = kCarriedToMid;
  t.carried[kTopBucket] = kCarriedToTop;
  // Made up, not counted from the bytes above, so they show that a load returns the stored values.
  t.free_slots = 123456 + seed;
  t.max_collisions = 1000 + seed;
  t.slots_at_max = 3;
}

// What the sample is bound to besides its arguments: made-up build and function, of lengths
// the offsets below count on.
constexpr char kProgram[] = "hoppath 1.0.0, build ID 0123456789abcdef";  // 40 bytes
constexpr char kName[] = "myhash";                                       // 6
constexpr char kWhat[] = "crc32 0x01234567 of 99 bytes";                 // 28

// What the arguments of the sample's run mean: a8 65536.
struct run_args {
  std::vector<int32_t> start = {1};
  uint64_t target = 65536 * 64;
  bool pairs = false;
};

checkpoint_key key(const run_args& args = {}, const std::string& program = kProgram,
                   const std::string& what = kWhat) {
  checkpoint_key k;
  k.start = args.start;
  k.target = args.target;
  k.pairs = args.pairs;
  k.program = program;
  k.functions = {{kName, what}};
  return k;
}

checkpoint sample(const run_args& args = {}) {
  checkpoint c;
  static_cast<checkpoint_key&>(c) = key(args);
  c.tours = 1048576;
  c.derivatives = 64 * c.tours;
  for (int i = 0; i < 64; ++i) c.last_tour[i] = 64 - i;
  c.output = std::string("settings\nfirst tour\n\0a report line\n", 34);
  return c;
}

// The process id keeps test processes running side by side from writing each other's files.
std::string temp(const char* name) {
  return ::testing::TempDir() + "checkpoint_" + std::to_string(getpid()) + "_" + name;
}

using testing::digest;
using testing::temps_of;

// A file that cannot be opened reads as an empty string, so this alone does not tell a missing
// file from an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are written out
  // before the caller loads the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// "PREFIX" + six letters or digits + "SUFFIX": an error naming a temporary file.
bool names_a_temp(const std::string& error, const std::string& prefix, const std::string& suffix) {
  // The length comes first: it keeps the comparisons and the indexing below inside the string, and
  // leaves exactly six characters between prefix and suffix.
  if (error.size() != prefix.size() + 6 + suffix.size()) return false;
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  if (error.compare(prefix.size() + 6, suffix.size(), suffix) != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
    // The cast matters: isalnum is undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(error[i]))) return false;
  }
  return true;
}

// Two packed tables saved once, for the tests that read the file back.
class Saved : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    path_ = new std::string(temp("saved"));
    a_ = new table_memory(true);
    b_ = new table_memory(true);
    fill_packed(a_->t, 1);
    fill_packed(b_->t, 2);
    slot_table tables[2] = {a_->t, b_->t};
    std::string error;
    ASSERT_TRUE(save_checkpoint(*path_, sample(), tables, 2, &error)) << error;
    bytes_ = new std::string(read_file(*path_));
  }
  static void TearDownTestSuite() {
    unlink(path_->c_str());
    delete a_;
    delete b_;
    delete path_;
    delete bytes_;
  }

  // Loads `path` into fresh tables.
  // Loads `path` into tables that are reused: a refused file leaves them unused anyway.
  // The sample is no run's state (its counters and output are made up), so what reads it
  // back whole is read_checkpoint; load_checkpoint holds it to a run as well, which only the
  // refusals for another build or other arguments, blamed first, get through.
  static load_result load(const std::string& path, std::string* reason,
                          const checkpoint_key* want = nullptr, bool packed = true) {
    static table_memory x(true), y(true);
    slot_table tables[2] = {x.t, y.t};
    tables[0].packed = tables[1].packed = packed;
    checkpoint c;
    if (want == nullptr) return read_checkpoint(path, &c, tables, 2, reason);
    return load_checkpoint(path, *want, &c, tables, 2, reason);
  }

  static std::string* path_;
  static table_memory* a_;
  static table_memory* b_;
  static std::string* bytes_;
};

std::string* Saved::path_;
table_memory* Saved::a_;
table_memory* Saved::b_;
std::string* Saved::bytes_;

// Where each field starts, from the layout in checkpoint/format.h: the run's start squares
// (a count and one square), its target and its pairs flag take 11 bytes.
constexpr size_t kRunAt = 8 + 4 + 8;
constexpr size_t kProgramAt = kRunAt + 11;
constexpr size_t kFunctionsAt = kProgramAt + 4 + 40;
constexpr size_t kToursAt = kFunctionsAt + 4 + 4 + 6 + 4 + 28;
constexpr size_t kTourAt = kToursAt + 16;
constexpr size_t kTablesAt = kTourAt + 64;
constexpr size_t kFirstTableAt = kTablesAt + 4;
// One layout byte, 12 bytes from free_slots to slots_at_max, a mark per bucket and all the low
// bytes; then 16-bit middle parts for the two carried buckets and top bytes for the one that
// reached the top. Carrying another bucket in fill_packed changes this sum.
constexpr size_t kSavedTableBytes = 1 + 12 + kBuckets + kSlots + 2 * 2 * kBucket + kBucket;
constexpr size_t kOutputAt = kFirstTableAt + 2 * kSavedTableBytes;
// The output has an 8-byte length, unlike the 4-byte ones before it, and the checksum takes the
// last 4 bytes.
constexpr size_t kFileBytes = kOutputAt + 8 + 34 + 4;

TEST_F(Saved, SizeIsTheLayoutWorkedOutByHand) {
  EXPECT_EQ(bytes_->size(), kFileBytes);
  EXPECT_EQ(bytes_->substr(0, 8), "HOPCKPT\n");
  EXPECT_EQ(bytes_->substr(kRunAt, 11),
            std::string("\x01\x01\x00\x00\x40\x00\x00\x00\x00\x00\x00", 11))
      << "a8, 65536 * 64 = 0x400000 tours, no pairs";
  EXPECT_EQ(bytes_->substr(kProgramAt + 4, 40), kProgram);
  EXPECT_EQ(bytes_->substr(kFunctionsAt + 8, 6), kName);
  EXPECT_EQ(bytes_->substr(kFunctionsAt + 18, 28), kWhat);
  EXPECT_EQ(bytes_->substr(kOutputAt + 8, 34), sample().output);
  EXPECT_EQ(temps_of(*path_).size(), 0u);
}

TEST_F(Saved, LoadGivesBackEveryByteSaved) {
  table_memory x(true), y(true);
  slot_table tables[2] = {x.t, y.t};
  checkpoint c;
  std::string reason;
  ASSERT_EQ(read_checkpoint(*path_, &c, tables, 2, &reason), load_result::loaded) << reason;
  const checkpoint want = sample();
  EXPECT_EQ(c.start, want.start);
  EXPECT_EQ(c.target, want.target);
  EXPECT_EQ(c.pairs, want.pairs);
  EXPECT_EQ(c.program, want.program);
  EXPECT_EQ(c.functions, want.functions);
  EXPECT_EQ(c.tours, want.tours);
  EXPECT_EQ(c.derivatives, want.derivatives);
  EXPECT_EQ(std::memcmp(c.last_tour, want.last_tour, sizeof want.last_tour), 0);
  EXPECT_EQ(c.output, want.output);
  const table_memory* saved[2] = {a_, b_};
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(std::memcmp(tables[f].slots, saved[f]->t.slots, kTableBytes), 0) << "table " << f;
    EXPECT_EQ(std::memcmp(tables[f].carried, saved[f]->t.carried, kBuckets), 0);
    EXPECT_EQ(tables[f].free_slots, saved[f]->t.free_slots);
    EXPECT_EQ(tables[f].max_collisions, saved[f]->t.max_collisions);
    EXPECT_EQ(tables[f].slots_at_max, saved[f]->t.slots_at_max);
  }
}

TEST_F(Saved, NoFileMeansStartFromTheBeginning) {
  std::string reason;
  EXPECT_EQ(load(temp("never_written"), &reason), load_result::missing);
  // Asking for a missing checkpoint must not create one.
  EXPECT_FALSE(exists(temp("never_written")));
}

// Refused, with a reason, and the file left as it was.
void expect_refused(const std::string& path, const std::string& reason_part,
                    const std::string& what, const checkpoint_key* want = nullptr,
                    bool packed = true) {
  ASSERT_FALSE(reason_part.empty()) << what << ": each case names the reason it expects";
  const std::string before = digest(path);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  std::string reason;
  EXPECT_EQ(Saved::load(path, &reason, want, packed), load_result::refused) << what;
  EXPECT_NE(reason.find(reason_part), std::string::npos) << what << ": " << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos) << what;
  EXPECT_EQ(digest(path), before) << what << ": the file changed";
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec) << what;
  EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec) << what;
}

TEST_F(Saved, AnyByteFlippedIsRefused) {
  const struct {
    const char* what;
    size_t at;
    const char* reason;
  } cases[] = {
      {"magic", 3, "not a checkpoint"},
      {"version", 8, "format version"},
      {"length", 14, "truncated"},
      {"length's top byte", 19, "truncated"},
      // A length changed (one start square read as none, 40 as 168, one function as 129):
      // what follows is read out of step, and a length then read from other bytes runs past
      // the end, or what is read is not what the checksum covers.
      {"start squares' count", kRunAt, "(the file is corrupted)"},
      {"start square", kRunAt + 1, "checksum"},
      {"target", kRunAt + 4, "checksum"},
      {"pairs", kRunAt + 10, "checksum"},
      {"program's length", kProgramAt, "runs past its end"},
      {"program", kProgramAt + 30, "checksum"},
      {"functions' count", kFunctionsAt, "runs past its end"},
      {"function's name", kFunctionsAt + 9, "checksum"},
      {"what it computes", kFunctionsAt + 40, "checksum"},
      {"tours", kToursAt + 2, "checksum"},
      {"derivatives", kToursAt + 8, "checksum"},
      {"last tour", kTourAt + 63, "checksum"},
      {"table count", kTablesAt, "checksum"},
      {"layout", kFirstTableAt, "other engine"},
      {"free slots", kFirstTableAt + 1, "checksum"},
      {"slots at max", kFirstTableAt + 12, "checksum"},
      // Past the last mark (kCarriedToTop) or not, a mark that changed fails the checksum.
      {"a carry mark", kFirstTableAt + 13 + kMidBucket, "checksum"},
      {"a mark with no carry", kFirstTableAt + 13 + 5, "checksum"},
      {"first low byte", kFirstTableAt + 13 + kBuckets, "checksum"},
      {"a low byte", kFirstTableAt + 13 + kBuckets + 40000000, "checksum"},
      {"a middle part", kFirstTableAt + 13 + kBuckets + kSlots + 5, "checksum"},
      {"a top part", kFirstTableAt + kSavedTableBytes - 1, "checksum"},
      {"second table", kFirstTableAt + kSavedTableBytes + 13 + kBuckets + 77, "checksum"},
      {"output length", kOutputAt + 1, "runs past its end"},  // 34 + 2^8 or 2^15 bytes
      {"output", kOutputAt + 8 + 20, "checksum"},
      {"checksum", kFileBytes - 1, "checksum"},
  };
  // Flipped in a copy of the file and back again, so that each case costs one load.
  const std::string path = temp("flipped");
  write_file(path, *bytes_);
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const auto flip = [&](size_t at, uint8_t mask) {
    const char b = static_cast<char>((*bytes_)[at] ^ mask);
    ASSERT_EQ(pwrite(fd, &b, 1, static_cast<off_t>(at)), 1);
  };
  for (const auto& c : cases) {
    const uint8_t mask = c.at % 2 == 0 ? 0x01 : 0x80;
    flip(c.at, mask);
    expect_refused(path, c.reason, c.what);
    flip(c.at, 0);
  }
  close(fd);
  unlink(path.c_str());
}

TEST_F(Saved, TruncatedOrExtendedIsRefused) {
  const std::string path = temp("cut");
  // The cuts fall at edges: inside the 8-byte magic, just after it, one byte short of the 20-byte
  // header, the header alone, then inside later fields, and at the end without the checksum or its
  // last byte. Size 0 is left out because an empty file gets another reason.
  for (const size_t size : {size_t{1}, size_t{7}, size_t{8}, size_t{19}, size_t{20}, kTourAt,
                            kFirstTableAt + 100, kOutputAt, kFileBytes - 4, kFileBytes - 1}) {
    write_file(path, bytes_->substr(0, size));
    expect_refused(path, "truncated", "cut at " + std::to_string(size));
  }
  write_file(path, *bytes_ + "x");
  expect_refused(path, "longer than", "one byte more");
  unlink(path.c_str());
}

// An older format is refused as such (version 2 bound a checkpoint to the arguments' text),
// saying what can be done with it; so are other arguments, by the one that differs.
TEST_F(Saved, OtherVersionOtherArgumentsOtherLayoutAreRefused) {
  const std::string path = temp("other");
  std::string bytes = *bytes_;
  bytes[8] = 2;  // version 2, little-endian
  write_file(path, bytes);
  const checkpoint_key same = key();
  expect_refused(path,
                 "format version 2, this program reads version 3; resume it with the build that "
                 "wrote it, or remove " +
                     path + " to start the run again",
                 "version 2", &same);
  const checkpoint_key other_count = key({.target = 65537 * 64});
  expect_refused(*path_,
                 "saved for another COUNT: its tour target is 4,194,304, this run's 4,194,368",
                 "other count", &other_count);
  const checkpoint_key no_target = key({.target = 0});
  expect_refused(*path_, "its tour target is 4,194,304, this run's 0 (none)", "no target",
                 &no_target);
  const checkpoint_key other_square = key({.start = {64}});
  expect_refused(*path_, "saved for the start square A8, not H1", "other square", &other_square);
  const checkpoint_key below_a_path = key({.start = {1, 11}});
  expect_refused(*path_, "saved for the start squares A8, not A8 C7", "below a path",
                 &below_a_path);
  const checkpoint_key pairs = key({.pairs = true});
  expect_refused(*path_, "saved without --pairs, which this run has", "pairs", &pairs);
  expect_refused(*path_, "other engine", "plain tables", nullptr, false);
  unlink(path.c_str());
}

// A file that does not begin with the magic is no checkpoint, however short; one that stops
// inside the magic is the start of one.
TEST_F(Saved, WhatIsNotACheckpointIsSaidSo) {
  const std::string path = temp("text");
  const struct {
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"hello\n", "not a checkpoint"},
      {"", "not a checkpoint (the file is empty)"},
      {"HOPCKPT", "truncated; to start the run again remove " + path},
      {"HOPCKPT\r" + bytes_->substr(8), "not a checkpoint"},
      {"x" + *bytes_, "not a checkpoint"},
  };
  for (const auto& c : cases) {
    write_file(path, c.bytes);
    std::string reason;
    const checkpoint_key want = key();
    EXPECT_EQ(load(path, &reason, &want), load_result::refused) << c.bytes.size();
    EXPECT_EQ(reason, c.reason) << c.bytes.size();
  }
  unlink(path.c_str());
}

// The build that wrote it and what each added function computes must be this run's; the
// build is blamed first, then the arguments, then the functions.
TEST_F(Saved, AnotherBuildOrAnotherFunctionIsRefused) {
  const std::string other_build = "hoppath 1.0.0, build ID fedcba9876543210";
  const std::string other_lib = "crc32 0x76543210 of 100 bytes";
  checkpoint_key two_functions = key();
  two_functions.functions.push_back({"xxh32", "libxxhash.so.0.8.1, build ID 00"});
  checkpoint_key renamed = key();
  renamed.functions[0].name = "other";
  const struct {
    const char* what;
    checkpoint_key want;
    std::string reason;
  } cases[] = {
      {"another build", key({}, other_build),
       "written by another build (" + std::string(kProgram) + "), not by this one (" + other_build +
           "); resume it with the build that wrote it, or remove " + *path_ +
           " to start the run again"},
      {"another build and other arguments", key({.start = {64}}, other_build),
       "written by another build (" + std::string(kProgram) + "), not by this one (" + other_build +
           "); resume it with the build that wrote it, or remove " + *path_ +
           " to start the run again"},
      {"a library rebuilt", key({}, kProgram, other_lib),
       "the added function myhash is not the one it was saved with (then " + std::string(kWhat) +
           "; now " + other_lib + ")"},
      {"other arguments and a library rebuilt", key({.start = {64}}, kProgram, other_lib),
       "saved for the start square A8, not H1"},
      {"a function more", two_functions,
       "saved with other added functions (then myhash; now myhash, xxh32)"},
      {"another name", renamed, "saved with other added functions (then myhash; now other)"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(load(*path_, &reason, &c.want), load_result::refused) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

// A directory passes for an existing path, so the loader has to look at the type of what it finds.
TEST_F(Saved, NotAFileIsRefused) {
  const std::string dir = temp("dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string reason;
  EXPECT_EQ(load(dir, &reason), load_result::refused);
  EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
  rmdir(dir.c_str());
}

// A save replaces the previous checkpoint whole, or fails and leaves it.
TEST_F(Saved, FailedSaveLeavesThePreviousCheckpoint) {
  const std::string path = temp("previous");
  write_file(path, *bytes_);
  table_memory x(true);
  fill_packed(x.t, 9);
  const checkpoint c = sample();
  std::string error;

  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const rlimit small{1 << 20, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = save_checkpoint(path, c, &x.t, 1, &error);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(names_a_temp(error, "cannot write " + path + ".tmp.",
                           std::string(": ") + std::strerror(EFBIG)))
      << error;
  EXPECT_TRUE(read_file(path) == *bytes_);
  EXPECT_EQ(temps_of(path).size(), 0u);

  const std::string nowhere = temp("no_such_folder") + "/file";
  EXPECT_FALSE(save_checkpoint(nowhere, c, &x.t, 1, &error));
  EXPECT_EQ(error, "cannot create " + nowhere + ".tmp.XXXXXX: " + std::strerror(ENOENT));
  EXPECT_FALSE(checkpoint_writable(nowhere, &error));
  EXPECT_EQ(error, "cannot create " + nowhere + ".tmp.XXXXXX: " + std::strerror(ENOENT));
  EXPECT_TRUE(checkpoint_writable(path, &error)) << error;
  EXPECT_EQ(temps_of(path).size(), 0u);
  unlink(path.c_str());
}

// A checkpoint and its temporary files have the permissions of any file the program makes:
// 0644 less the umask (the modes below worked out by hand); every temporary file a name of its
// own, of the pattern that stale ones are known by.
TEST_F(Saved, PermissionsFollowTheUmaskAndTempNamesAreUnique) {
  struct Case {
    mode_t mask, mode;
  };
  const Case cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0644}, {0244, 0400}};
  const std::string path = temp("modes");
  table_memory x(true);
  fill_packed(x.t, 9);
  const mode_t old = umask(022);
  for (const Case& c : cases) {
    umask(c.mask);
    std::string error;
    ASSERT_TRUE(save_checkpoint(path, sample(), &x.t, 1, &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mask;
    std::string name;
    const int fd = create_temp(path, &name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mask;
    close(fd);
    remove_temp(name);
    unlink(path.c_str());
  }
  umask(old);

  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name;
    ASSERT_GE(close(create_temp(path, &name)), 0);
    EXPECT_TRUE(is_checkpoint_temp(path, name.substr(name.rfind('/') + 1))) << name;
    names.push_back(name);
  }
  EXPECT_EQ(temps_of(path).size(), names.size());
  for (const std::string& name : names) unlink(name.c_str());
  forget_pending();
}

// The test-only hook: the process dies with part of the temporary file written, and the
// previous checkpoint is the one that loads.
TEST_F(Saved, KilledMidSaveLeavesThePreviousCheckpoint) {
  const std::string path = temp("killed");
  write_file(path, *bytes_);
  constexpr int kAt = 5000000;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv(kSaveKillAtVariable, std::to_string(kAt).c_str(), 1);
    table_memory x(true);
    fill_packed(x.t, 9);
    std::string error;
    save_checkpoint(path, sample(), &x.t, 1, &error);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  const std::vector<std::string> left = temps_of(path);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read_file(left[0]).size(), size_t{kAt});
  EXPECT_TRUE(read_file(path) == *bytes_);
  std::string reason;
  EXPECT_EQ(load(path, &reason), load_result::loaded) << reason;
  // The leftover is the next run's to remove; a save writes a file of its own.
  slot_table tables[2] = {a_->t, b_->t};
  ASSERT_TRUE(save_checkpoint(path, sample(), tables, 2, &reason)) << reason;
  EXPECT_EQ(temps_of(path), left);
  EXPECT_TRUE(read_file(path) == *bytes_);
  EXPECT_EQ(remove_stale_temps(path, nullptr), 1);
  EXPECT_EQ(temps_of(path).size(), 0u);
  unlink(path.c_str());
}

// Plain tables (the literal engine's) are their counters as they are.
TEST(PlainTable, RoundTrip) {
  table_memory t(false);
  for (size_t i = 0; i < kSlots; i += 4099) t.t.slots[i] = static_cast<uint32_t>(i * 40503u);
  t.t.slots[kSlots - 1] = 0xfffffffe;
  const std::string path = temp("plain");
  std::string error;
  ASSERT_TRUE(save_checkpoint(path, sample(), &t.t, 1, &error)) << error;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kFirstTableAt + 13 + kTableBytes + 8 + 34 + 4);
  table_memory back(false);
  checkpoint c;
  ASSERT_EQ(read_checkpoint(path, &c, &back.t, 1, &error), load_result::loaded) << error;
  EXPECT_EQ(std::memcmp(back.t.slots, t.t.slots, kTableBytes), 0);
  unlink(path.c_str());
}

}  // namespace
}  // namespace hoppath
