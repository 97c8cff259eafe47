// A real checkpoint, mutated and sealed again, then loaded as a resume loads it: refused with a
// reason and left as it was, or resumed by the program to the bytes of the uninterrupted run.
// Never a crash, a hang or other bytes.
//
// The run is `hoppath --checkpoint F --every 0 a8 16385`, killed after its one save, at its
// first report (tour 1,048,576): the smallest run that saves, and one whose remainder is 64
// tours, so that a resume that goes on ends at once. At start-up the target makes that
// checkpoint and the uninterrupted run's output with the program built beside it.
//
// Its tables are 320 MiB, too much to mutate, so an input is the checkpoint without them:
//   flags (u8: bit 0 keeps the file's length field as mutated; otherwise it is set to the
//   file's length, as the checksum always is), the size of the part before the tables (u32),
//   the checkpoint's bytes before its table count, then its bytes after its tables (the
//   output's length and the output), the checksum left out.
// The real tables go in between. A program field of "(this build)" stands for the program's
// own, so that seeds do not depend on a build. The first corpus folder gets the real
// checkpoint's input at start-up.
//
// With bit 1 of the flags, the input ends with changes to the tables, which are then sealed
// with the rest: up to 16 of them, each 6 bytes (a table, u8 modulo the five; a place, u32;
// a byte, u8), and their count (u8). A place below 12 is a byte of the table's saved report
// figures, any other the low byte of counter (place - 12) modulo 2^26. The checksum of the
// changed tables is worked out from that of their 64 KiB blocks, those changed read again.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "collisions/slot_table.h"
#include "fuzz/program.h"
#include "report/names.h"

namespace {

using hoppath::checkpoint;
using hoppath::checkpoint_key;
using hoppath::load_result;
using hoppath::slot_table;
using hoppath::fuzz::le;
using hoppath::fuzz::put_le;
using hoppath::fuzz::ran;
using hoppath::fuzz::read_file;
using hoppath::fuzz::run;
using hoppath::fuzz::write_file;

constexpr char kPlaceholder[] = "(this build)";
const char* const kArgs[] = {"a8", "16385"};

std::string dir;               // where the files go
std::string whole;             // the uninterrupted run's output
std::string tables_bytes;      // the real checkpoint's table count and tables
std::vector<size_t> table_at;  // where each table's figures lie in tables_bytes

constexpr size_t kBlock = size_t{1} << 16;
std::vector<uLong> block_crcs;  // of tables_bytes, each kBlock bytes but the last
uLong block_op;                 // crc32_combine_op's operator for kBlock bytes
std::string program;            // the real checkpoint's program field
checkpoint_key want;            // the run that resumes
slot_table tables[hoppath::kFunctions];

[[noreturn]] void fail(const std::string& why) {
  hoppath::fuzz::fail("checkpoint_fuzz", why);
}

// Where the table count and the output's length lie in a checkpoint (checkpoint/format.h).
void split(const std::string& b, size_t* tables_at, size_t* output_at) {
  size_t at = 20;
  at += 1 + static_cast<uint8_t>(b[at]) + 8 + 1;
  program = b.substr(at + 4, le(b, at, 4));
  at += 4 + program.size();
  const uint64_t functions = le(b, at, 4);
  at += 4;
  for (uint64_t f = 0; f < 2 * functions; ++f) at += 4 + le(b, at, 4);
  at += 16 + 64;
  *tables_at = at;
  const uint64_t n = le(b, at, 4);
  at += 4;
  table_at.clear();
  for (uint64_t t = 0; t < n; ++t) {
    const bool packed = b[at] == 1;
    table_at.push_back(at + 1 - *tables_at);
    at += 13;
    if (!packed) {
      at += hoppath::kTableBytes;
      continue;
    }
    const std::string marks = b.substr(at, hoppath::kBuckets);
    at += hoppath::kBuckets + hoppath::kSlots;
    for (const char m : marks) at += m >= hoppath::kCarriedToMid ? 2 << hoppath::kBucketBits : 0;
    for (const char m : marks) at += m == hoppath::kCarriedToTop ? 1 << hoppath::kBucketBits : 0;
  }
  *output_at = at;
}

uLong crc_of(const std::string& b, size_t from, size_t to) {
  return crc32_z(0, reinterpret_cast<const Bytef*>(b.data() + from), to - from);
}

// The crc32 of tables_bytes as they now are, with the blocks in `changed` read again.
uLong tables_crc(const std::vector<size_t>& changed) {
  std::vector<uLong> crcs = block_crcs;
  for (const size_t b : changed) {
    crcs[b] = crc_of(tables_bytes, b * kBlock, std::min(tables_bytes.size(), (b + 1) * kBlock));
  }
  uLong crc = crcs[0];
  for (size_t b = 1; b + 1 < crcs.size(); ++b) crc = crc32_combine_op(crc, crcs[b], block_op);
  const size_t last = tables_bytes.size() - (crcs.size() - 1) * kBlock;
  return crc32_combine(crc, crcs.back(), static_cast<z_off_t>(last));
}

// The checksum of before + tables + after, from the tables' own, combined.
void seal(std::string& file, size_t before, size_t after, uLong tables_crc) {
  uLong crc = crc_of(file, 0, before);
  crc = crc32_combine(crc, tables_crc, static_cast<z_off_t>(tables_bytes.size()));
  crc = crc32_combine(crc, crc_of(file, after, file.size()),
                      static_cast<z_off_t>(file.size() - after));
  file.resize(file.size() + 4);
  put_le(file, file.size() - 4, crc, 4);
}

// The folder and its 320 MiB file go when the fuzzer ends, as it does by exit().
void remove_folder() {
  unlink((dir + "/run.ckpt").c_str());
  unlink((dir + "/run.ckpt.lock").c_str());
  rmdir(dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // In memory where there is a tmpfs for it: each input is a file of 320 MiB.
  struct stat shm;
  char folder[64];
  std::strcpy(folder, stat("/dev/shm", &shm) == 0 ? "/dev/shm/checkpoint_fuzz.XXXXXX"
                                                  : "/tmp/checkpoint_fuzz.XXXXXX");
  if (mkdtemp(folder) == nullptr) fail("cannot make a folder");
  dir = folder;
  std::atexit(remove_folder);
  const std::string file = dir + "/seed.ckpt";
  whole = run({kArgs[0], kArgs[1]}).out;
  const ran killed = run({"--checkpoint", file, "--every", "0", kArgs[0], kArgs[1]},
                         "HOPPATH_TEST_KILL_AFTER_SAVE=1");
  const std::string real = read_file(file);
  unlink(file.c_str());
  unlink((file + ".lock").c_str());
  if (killed.status != -1 || real.size() < 1000) fail("the run made no checkpoint");
  size_t tables_at = 0, output_at = 0;
  split(real, &tables_at, &output_at);
  tables_bytes = real.substr(tables_at, output_at - tables_at);
  if (table_at.size() != hoppath::kFunctions) fail("the checkpoint does not hold five tables");
  for (size_t b = 0; b * kBlock < tables_bytes.size(); ++b) {
    block_crcs.push_back(
        crc_of(tables_bytes, b * kBlock, std::min(tables_bytes.size(), (b + 1) * kBlock)));
  }
  block_op = crc32_combine_gen(static_cast<z_off_t>(kBlock));
  // The run that resumes: what the driver gives load_checkpoint for these arguments.
  want.start = {1};
  want.target = 16385 * 64;
  want.program = program;
  size_t head = 0;
  for (int ok = 0; ok < hoppath::kFunctions; ++ok) head = whole.find(" ... OK\n", head) + 8;
  want.settings_lines = whole.substr(0, head);
  for (slot_table& t : tables) {
    t = {};
    t.slots = static_cast<uint32_t*>(mmap(nullptr, hoppath::kTableBytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (t.slots == MAP_FAILED) fail("cannot map the tables");
    t.packed = true;
  }
  // The real checkpoint as an input, into the first corpus folder given.
  std::string before = real.substr(0, tables_at);
  std::string placeholder = std::string(4, '\0') + kPlaceholder;
  put_le(placeholder, 0, std::strlen(kPlaceholder), 4);
  const size_t at = before.find(program) - 4;
  before.replace(at, 4 + program.size(), placeholder);
  std::string input(5, '\0');
  put_le(input, 1, before.size(), 4);
  input += before + real.substr(output_at, real.size() - 4 - output_at);
  for (int i = 1; i < *argc; ++i) {
    const char* a = (*argv)[i];
    struct stat st;
    if (a[0] != '-' && stat(a, &st) == 0 && S_ISDIR(st.st_mode)) {
      write_file(std::string(a) + "/real_a8_16385", input);
      // And with changes to its tables: a count moved from a counter of the first table to
      // another, and its saved free slots one more.
      std::string changed = input;
      changed[0] = 2;
      const size_t from = tables_at + table_at[0] + 12 + hoppath::kBuckets;
      size_t full = 0;
      while (real[from + full] == 0) ++full;
      const auto edit = [&changed](uint8_t t, uint32_t place, char value) {
        std::string e(6, '\0');
        e[0] = static_cast<char>(t);
        put_le(e, 1, place, 4);
        e[5] = value;
        changed += e;
      };
      edit(0, static_cast<uint32_t>(12 + full), static_cast<char>(real[from + full] - 1));
      edit(0, static_cast<uint32_t>(12 + full + 1), static_cast<char>(real[from + full + 1] + 1));
      edit(0, 0, static_cast<char>(real[tables_at + table_at[0]] + 1));
      changed += '\3';
      write_file(std::string(a) + "/real_a8_16385_changed", changed);
      break;
    }
  }
  return 0;
}

// A change to the tables: the byte it puts at `at` in tables_bytes, and the one it replaced.
struct change {
  size_t at;
  char now, was;
};

// The changes an input ends with (see the top), taken off its end.
std::vector<change> changes_of(std::string& in) {
  std::vector<change> changes;
  if ((in[0] & 2) == 0 || in.size() < 6) return changes;
  const size_t n = std::min<size_t>(static_cast<uint8_t>(in.back()), 16);
  if (in.size() < 6 + 6 * n) return changes;
  const size_t from = in.size() - 1 - 6 * n;
  for (size_t i = 0; i < n; ++i) {
    const size_t e = from + 6 * i;
    const size_t t = static_cast<uint8_t>(in[e]) % hoppath::kFunctions;
    const auto place = static_cast<size_t>(le(in, e + 1, 4));
    // The figures, then the carry marks (left alone: they say where the parts are), then the
    // low bytes.
    const size_t at =
        table_at[t] +
        (place < 12 ? place : 12 + hoppath::kBuckets + (place - 12) % hoppath::kSlots);
    changes.push_back({at, in[e + 5], 0});
  }
  in.resize(from);
  return changes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::vector<change> changes = changes_of(in);
  if (in.size() < 5) return 0;
  size = in.size();
  const bool keep_length = (in[0] & 1) != 0;
  const size_t split_at = static_cast<size_t>(le(in, 1, 4));
  if (split_at > size - 5) return 0;
  std::string before = in.substr(5, split_at);
  std::string placeholder = std::string(4, '\0') + kPlaceholder;
  put_le(placeholder, 0, std::strlen(kPlaceholder), 4);
  if (const size_t at = before.find(placeholder); at != std::string::npos) {
    std::string field = std::string(4, '\0') + program;
    put_le(field, 0, program.size(), 4);
    before.replace(at, placeholder.size(), field);
  }
  std::string bytes = before + tables_bytes + in.substr(5 + split_at);
  if (!keep_length && bytes.size() >= 20) put_le(bytes, 12, bytes.size() + 4, 8);
  // The tables are changed in place in the file's bytes and in tables_bytes, whose blocks'
  // checksums stand for the unchanged ones, and put back once the file is written.
  std::vector<size_t> blocks;
  for (change& c : changes) {
    c.was = tables_bytes[c.at];
    tables_bytes[c.at] = c.now;
    bytes[before.size() + c.at] = c.now;
    blocks.push_back(c.at / kBlock);
  }
  seal(bytes, before.size(), before.size() + tables_bytes.size(), tables_crc(blocks));
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) tables_bytes[c->at] = c->was;
  const std::string file = dir + "/run.ckpt";
  write_file(file, bytes);
  struct stat st0;
  stat(file.c_str(), &st0);

  checkpoint c;
  std::string reason;
  const load_result r =
      hoppath::load_checkpoint(file, want, &c, tables, hoppath::kFunctions, &reason);
  if (r == load_result::missing) fail("a file that is there is missing");
  if (r == load_result::refused) {
    if (reason.empty() || reason.find('\n') != std::string::npos) fail("refused with no reason");
    struct stat st1;
    stat(file.c_str(), &st1);
    if (st1.st_size != st0.st_size || st1.st_mtim.tv_nsec != st0.st_mtim.tv_nsec) {
      fail("a refused checkpoint was changed");
    }
    return 0;
  }
  // Loaded: the program resumes it to the uninterrupted run's bytes, and removes it.
  const ran resumed = run({"--checkpoint", file, "--every", "0", kArgs[0], kArgs[1]});
  if (resumed.status != 1)
    fail("a checkpoint that loads ended with status " + std::to_string(resumed.status));
  if (resumed.out != whole) fail("a resume printed other bytes than the uninterrupted run");
  return 0;
}
