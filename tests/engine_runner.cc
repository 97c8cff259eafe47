// The program with a chosen engine, for the tests that hold the engines to one another:
//   engine_runner [--path SQUARES] [--derivatives N] [--tours] ENGINE SQUARE COUNT
// ENGINE is "literal", or the fast engine's number of threads (0: all on one thread).
// --path starts the search below a path already taken (square names run together, "a8c7e8"),
// so that SQUARE must be a knight's move from its last square; --derivatives starts the
// derivative count at N instead of 0; --tours writes each tour the fast engine counts to
// stderr, one text a line, in the order counted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/args.h"
#include "driver/engines.h"
#include "driver/run.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "search/play.h"
#include "tour/tour.h"

namespace {

void print_tour(const int32_t* squares) {
  char text[hoppath::kTextSize + 1];
  hoppath::build_tour_text(squares, text);
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> path;
  uint64_t first = 0;
  int a = 1;
  for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; ++a) {
    if (std::strcmp(argv[a], "--tours") == 0) {
      hoppath::observe_commits(print_tour);
    } else if (std::strcmp(argv[a], "--path") == 0 && a + 1 < argc) {
      const std::string p = argv[++a];
      for (size_t i = 0; i + 1 < p.size(); i += 2) {
        path.push_back(hoppath::parse_square(p.substr(i, 2).c_str()));
      }
    } else if (std::strcmp(argv[a], "--derivatives") == 0 && a + 1 < argc) {
      first = std::strtoull(argv[++a], nullptr, 10);
    } else {
      return 2;
    }
  }
  if (a >= argc) return 2;
  const hoppath::engine e = std::strcmp(argv[a], "literal") == 0
                                ? hoppath::literal_engine
                                : hoppath::fast_engine(std::atoi(argv[a]));
  hoppath::set_path(path.data(), static_cast<int32_t>(path.size()));
  hoppath::derivatives = first;
  argv[a] = argv[0];
  const int status = hoppath::run(argc - a, argv + a, e);
  std::fflush(stderr);
  std::_Exit(status);  // as hoppath does: threads of a run that met its target stay where they are
}
