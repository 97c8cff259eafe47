// A real manifest of a checkpoint across ranks, mutated and sealed again, then resumed from as a
// job of two ranks resumes: refused with a reason on one line and every file left as it was, or
// loaded as the state that was saved. Never a crash, a hang or another state.
//
// At start-up the target makes the real state with the program built beside it (the run
// `hoppath --checkpoint F --every 0 a8 16385`, killed after its one save, at tour 1,048,576),
// and saves it as two ranks would: their shares and the manifest, as job 1's save 1. The shares
// stay as they are; an input is the manifest:
//   flags (u8: bit 0 keeps the file's length field as mutated; otherwise it is set to the
//   file's length, as the checksum always is), then the manifest's bytes, the checksum left out.
// A program field of "(this build)" stands for the program's own, and a share's record of size
// 0 for the real share's size and crc32, so that seeds do not depend on a build. The first
// corpus folder gets the real manifest's input at start-up.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "checkpoint/check.h"
#include "checkpoint/format.h"
#include "checkpoint/load.h"
#include "checkpoint/manifest.h"
#include "checkpoint/save.h"
#include "checkpoint/set.h"
#include "collisions/slot_table.h"
#include "fuzz/program.h"
#include "report/names.h"

namespace {

namespace fs = std::filesystem;
using hoppath::checkpoint;
using hoppath::checkpoint_key;
using hoppath::commit_result;
using hoppath::kBuckets;
using hoppath::kFunctions;
using hoppath::kTableBytes;
using hoppath::load_result;
using hoppath::manifest;
using hoppath::set_rank;
using hoppath::share_saved;
using hoppath::share_status;
using hoppath::slot_table;
using hoppath::written_checkpoint;
using hoppath::fuzz::le;
using hoppath::fuzz::put_le;
using hoppath::fuzz::read_file;
using hoppath::fuzz::write_file;

constexpr char kPlaceholder[] = "(this build)";
constexpr int kRanks = 2;
constexpr int n = kFunctions;

std::string dir;      // where the files go
std::string file;     // the manifest's path
checkpoint state;     // the state saved, as the resumed run prints it
checkpoint_key want;  // the run that resumes
share_saved shares[kRanks];
slot_table counters[n];

[[noreturn]] void fail(const std::string& why) {
  hoppath::fuzz::fail("manifest_fuzz", why);
}

std::string text_field(const std::string& text) {
  std::string field(4, '\0');
  put_le(field, 0, text.size(), 4);
  return field + text;
}

set_rank rank_of(int r) {
  return {kRanks, r, kBuckets * r / kRanks, kBuckets * (r + 1) / kRanks, 1};
}

// The files of the folder by name, with what would show a change to any of them.
std::map<std::string, std::tuple<uint64_t, int64_t, int64_t>> folder_state() {
  std::map<std::string, std::tuple<uint64_t, int64_t, int64_t>> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    struct stat st;
    if (stat(e.path().c_str(), &st) != 0) continue;
    files[e.path().filename()] = {static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec,
                                  st.st_mtim.tv_nsec};
  }
  return files;
}

// What a rank's share gives for the manifest m. The shares never change, so what one gives
// depends on what the manifest expects of it alone: it is read once for each expectation, which
// keeps the fuzzer from reading 320 MiB an input.
share_status share_outcome(const manifest& m, int rank) {
  static std::map<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint32_t, uint32_t,
                             uint32_t, uint32_t, uint32_t>,
                  share_status>
      seen;
  const hoppath::share_expected e = hoppath::expected_share(m, rank);
  const auto key = std::make_tuple(e.job, e.save, e.tours, e.derivatives, e.size, e.ranks, e.rank,
                                   e.lo, e.hi, e.checksum);
  const auto it = seen.find(key);
  if (it != seen.end()) return it->second;
  return seen[key] = hoppath::load_set_share(file, want, e, rank_of(rank), counters, n);
}

void remove_folder() {
  fs::remove_all(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // In memory where there is a tmpfs for it: the shares take 320 MiB.
  char folder[64];
  std::strcpy(folder, fs::is_directory("/dev/shm") ? "/dev/shm/manifest_fuzz.XXXXXX"
                                                   : "/tmp/manifest_fuzz.XXXXXX");
  if (mkdtemp(folder) == nullptr) fail("cannot make a folder");
  dir = folder;
  std::atexit(remove_folder);
  const std::string real = dir + "/real.ckpt";
  hoppath::fuzz::run({"--checkpoint", real, "--every", "0", "a8", "16385"},
                     "HOPPATH_TEST_KILL_AFTER_SAVE=1");
  for (slot_table& t : counters) {
    t = {};
    t.slots = static_cast<uint32_t*>(mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (t.slots == MAP_FAILED) fail("cannot map the tables");
    t.packed = true;
  }
  std::string reason;
  if (hoppath::read_checkpoint(real, &state, counters, n, &reason) != load_result::loaded) {
    fail("the run made no checkpoint: " + reason);
  }
  fs::remove(real);
  fs::remove(real + ".lock");
  want = state;
  size_t head = 0;
  for (int f = 0; f < n; ++f) head = state.output.find(" ... OK\n", head) + 8;
  want.settings_lines = state.output.substr(0, head);
  // The saved state, as two ranks save it.
  file = dir + "/run.ckpt";
  for (int r = 0; r < kRanks; ++r) {
    written_checkpoint w;
    if (!hoppath::write_set_share(file, state, rank_of(r), 1, state.tours, state.derivatives,
                                  counters, n, &w, &reason)) {
      fail(reason);
    }
    shares[r] = hoppath::saved_share(w, hoppath::commit_checkpoint(w, &reason), rank_of(r));
  }
  written_checkpoint w;
  if (!hoppath::write_set_manifest(file, state, rank_of(0), 1, counters, n, shares, &w, &reason) ||
      hoppath::commit_checkpoint(w, &reason) != commit_result::done) {
    fail(reason);
  }
  const std::string saved = read_file(file);
  checkpoint held = state;
  if (hoppath::check_checkpoint(&held, want, counters, n, &reason) !=
      hoppath::check_result::same_run)
    fail(reason);
  state.output = held.output;
  // The real manifest as an input, into the first corpus folder given: the program and the
  // shares' records by their placeholders.
  std::string input = saved.substr(0, saved.size() - 4);
  input.replace(input.find(text_field(state.program)), 4 + state.program.size(),
                text_field(kPlaceholder));
  for (int r = 0; r < kRanks; ++r) {
    const size_t at = input.size() - (kRanks - r) * 20;
    put_le(input, at + 8, 0, 8);
    put_le(input, at + 16, 0, 4);
  }
  input.insert(0, 1, '\0');
  for (int i = 1; i < *argc; ++i) {
    const char* a = (*argv)[i];
    if (a[0] != '-' && fs::is_directory(a)) {
      write_file(std::string(a) + "/real_a8_16385_2_ranks", input);
      break;
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool keep_length = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (const size_t at = bytes.find(text_field(kPlaceholder)); at != std::string::npos) {
    bytes.replace(at, 4 + std::strlen(kPlaceholder), text_field(state.program));
  }
  // The records are the manifest's last 4 + 20 * ranks bytes, where it is whole.
  for (int r = 0; r < kRanks && bytes.size() >= 4 + 20 * kRanks; ++r) {
    const size_t at = bytes.size() - (kRanks - r) * 20;
    if (le(bytes, at + 8, 8) != 0) continue;
    put_le(bytes, at + 8, shares[r].size, 8);
    put_le(bytes, at + 16, shares[r].checksum, 4);
  }
  if (!keep_length && bytes.size() >= 20) put_le(bytes, 12, bytes.size() + 4, 8);
  const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  bytes.resize(bytes.size() + 4);
  put_le(bytes, bytes.size() - 4, crc, 4);
  write_file(file, bytes);
  const auto before = folder_state();

  manifest m;
  std::string reason;
  load_result r = hoppath::read_set_manifest(file, want, kRanks, &m, counters, n, &reason);
  if (r == load_result::missing) fail("a manifest that is there is missing");
  if (r == load_result::loaded) {
    share_status statuses[kRanks];
    for (int rank = 0; rank < kRanks; ++rank) statuses[rank] = share_outcome(m, rank);
    r = hoppath::decide_set(file, want, &m, counters, n, statuses, &reason);
  }
  if (r == load_result::refused) {
    if (reason.empty() || reason.find('\n') != std::string::npos) fail("refused with no reason");
    if (folder_state() != before) fail("a refused set changed a file");
    return 0;
  }
  // Loaded: the shares are those saved and the manifest ties them, so it is the saved state.
  if (m.tours != state.tours || m.derivatives != state.derivatives ||
      std::memcmp(m.last_tour, state.last_tour, sizeof m.last_tour) != 0 ||
      m.output != state.output) {
    fail("a manifest that loads is not the state saved");
  }
  for (int f = 0; f < n; ++f) {
    if (hoppath::recount(counters[f], 0, hoppath::kBuckets, false).sum != state.derivatives) {
      fail("the tables loaded are not those saved");
    }
  }
  return 0;
}
