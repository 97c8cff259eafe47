// hoppath-mpi below a path already taken, for the tests that reach the end of a search:
//   mpirun ... mpi_runner [--tours-clock] [--path SQUARES] [--threads T] SQUARE COUNT
// SQUARES are square names run together ("a8c7e8"); SQUARE must be a knight's move from the
// last of them. With --tours-clock the progress reads a clock that runs at 4,096 tours a
// second, as tests/progress_runner.cc's, so that its lines are the same on any machine.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/args.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "mpi/engine.h"
#include "mpi/program.h"
#include "search/play.h"

namespace {

double tours_clock(uint64_t tours) {
  return static_cast<double>(tours) / 4096.0;
}

// hoppath-mpi's engine, run below --path.
hoppath::engine inner;
std::vector<int32_t> path;

bool search_below(hoppath::play_state& s, hoppath::tally& t, int32_t start) {
  hoppath::set_path(s, path.data(), static_cast<int32_t>(path.size()));
  return inner.search(s, t, start);
}

hoppath::engine below(const int* threads) {
  inner = hoppath::mpi_engine(threads);
  hoppath::engine e = inner;
  e.search = search_below;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--tours-clock") == 0) {
    hoppath::progress_clock(tours_clock);
    argv[1] = argv[0];
    ++argv;
    --argc;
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
  std::_Exit(hoppath::mpi_main(argc, argv, below));
}
