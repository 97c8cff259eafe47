// hoppath-mpi below a path already taken, for the tests that reach the end of a search:
//   mpirun ... mpi_runner [--tours-clock] [--tiny-rooms] [--key-lists] [--lent] [--chunks N]
//   [--slow-reports R] [--bad-record KIND] [--path SQUARES] [--threads T] SQUARE COUNT
// SQUARES are square names run together ("a8c7e8"); SQUARE must be a knight's move from the
// last of them. With --tours-clock the progress reads a clock that runs at 4,096 tours a
// second, as tests/progress_runner.cc's, so that its lines are the same on any machine. With
// --tiny-rooms every rank's rooms hold 256 offsets and 16 keys a bucket, so that full rooms of
// other ranks' buckets are shipped all the time, and its units are of a depth drawn anew for
// each. With --key-lists every rank gathers the CRC keys into lists, and adds those other ranks
// ship to them, where the processor would take bitmaps. With --lent rank 0 says at the end on
// stderr how many pieces of work its link's thread did between its polls and the most report
// intervals one of its threads hashed into at once
// ("lent N in flight K"). With --slow-reports R every thread of rank R sleeps 2 ms before each
// task of a report it takes, as a rank whose reports are slowed by other work. With --chunks N
// every rank holds its walked tours in N chunks of 32 (past which only the oldest unit it walks
// gets more), in place of those the budget holds. With --bad-record
// rank 1 sends rank 0 a malformed record of that KIND first (bad_record below).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collisions/slot_table.h"
#include "driver/args.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "engine/testing.h"
#include "mpi/engine.h"
#include "mpi/link.h"
#include "mpi/program.h"
#include "mpi/records.h"
#include "search/play.h"
#include "tests/mpi_rooms.h"

namespace {

double tours_clock(uint64_t tours) {
  return static_cast<double>(tours) / 4096.0;
}

std::vector<int32_t> path;

// hoppath-mpi's engine, run below --path.
class below_path final : public hoppath::engine {
 public:
  explicit below_path(hoppath::mpi_engine& inner) : inner_(inner) {}
  bool allocate(hoppath::slot_table& table) override { return inner_.allocate(table); }
  void start(const hoppath::play_state& s, const hoppath::tally& t) override { inner_.start(s, t); }
  bool search(hoppath::play_state& s, hoppath::tally& t, int32_t start) override {
    hoppath::set_path(s, path.data(), static_cast<int32_t>(path.size()));
    return inner_.search(s, t, start);
  }
  bool resumes() const override { return inner_.resumes(); }
  bool resume(hoppath::play_state& s, hoppath::tally& t, int32_t start,
              const int32_t* last) override {
    return inner_.resume(s, t, start, last);
  }

 private:
  hoppath::mpi_engine& inner_;
};

hoppath::engine& below(hoppath::mpi_engine& inner) {
  static below_path e(inner);
  return e;
}

hoppath::engine_hooks hooks;
bool tiny_rooms = false, key_lists = false, say_lent = false, slow = false, chunks = false;

// A message that speaks the records badly, one way for each KIND; empty for an unknown KIND.
std::vector<uint32_t> bad_record(const std::string& kind) {
  using namespace hoppath;
  std::vector<uint32_t> w;
  if (kind == "unknown-kind") {
    w = {0x1ff};  // kind 0xff, one word
  } else if (kind == "past-the-end") {
    put_shipped(w, 0);
    w[0] = (w[0] & 0xff) | 1000u << 8;  // claims 1,000 words of the 3 there are
  } else if (kind == "short-count") {
    put_rooms(w, kKeys, 0, 0, {{0, {1, 2, 3, 4}}});
    w[5] = 400;  // 400 keys in the word or two of 4
  } else if (kind == "other-bucket") {
    // Rank 0 of 2 owns the first half of the buckets.
    put_rooms(w, kDirect, 0, 0, {{kBuckets - 1, {1, 2}}});
  } else if (kind == "bits-over") {
    put_rooms(w, kDirect, 0, 0, {{0, {1, 2}}});
    w.push_back(0);  // a word the rooms do not use
    w[0] += 1 << 8;
  } else if (kind == "closed-interval") {
    put_shipped(w, 7);
  } else if (kind == "not-rank-0") {
    const int32_t path[1] = {1};
    put_unit(w, 0, 1, path, 1);  // only rank 0 deals units
  } else if (kind == "off-the-board") {
    int32_t squares[64] = {};
    put_first_tour(w, squares);  // square 0
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--tours-clock") == 0) {
    hoppath::progress_clock(tours_clock);
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc > 1 && std::strcmp(argv[1], "--tiny-rooms") == 0) {
    tiny_rooms = true;
    hooks.room = 256;
    hooks.key_room = 16;
    hooks.unit_squares = -1;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc > 1 && std::strcmp(argv[1], "--key-lists") == 0) {
    key_lists = true;
    hooks.key_lists = true;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc > 1 && std::strcmp(argv[1], "--lent") == 0) {
    say_lent = true;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc > 2 && std::strcmp(argv[1], "--chunks") == 0) {
    chunks = true;
    hooks.chunks = std::strtoull(argv[2], nullptr, 10);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc > 2 && std::strcmp(argv[1], "--slow-reports") == 0) {
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (rank != nullptr && std::strcmp(rank, argv[2]) == 0) {
      slow = true;
      hooks.slow_report_micros = 2000;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc > 2 && std::strcmp(argv[1], "--bad-record") == 0) {
    hoppath::mpi_link::send_first(1, 0, bad_record(argv[2]));
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc > 2 && std::strcmp(argv[1], "--path") == 0) {
    const std::string p = argv[2];
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      path.push_back(hoppath::parse_square(p.substr(i, 2).c_str()));
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  const int status = hoppath::mpi_main(
      argc, argv, tiny_rooms || key_lists || say_lent || slow || chunks ? &hooks : nullptr, below);
  if (say_lent && std::getenv("OMPI_COMM_WORLD_RANK") != nullptr &&
      std::strcmp(std::getenv("OMPI_COMM_WORLD_RANK"), "0") == 0) {
    std::fprintf(stderr, "lent %llu in flight %llu\n",
                 static_cast<unsigned long long>(hooks.lent.load()),
                 static_cast<unsigned long long>(hooks.in_flight.load()));
  }
  std::_Exit(status);
}
