// The program with a chosen engine, for the tests that hold the engines to one another:
//   engine_runner literal|THREADS SQUARE COUNT
// where THREADS is the fast engine's number of threads (0: all on one thread).
#include <cstdlib>
#include <cstring>

#include "driver/engines.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const hoppath::engine e = std::strcmp(argv[1], "literal") == 0
                                ? hoppath::literal_engine
                                : hoppath::fast_engine(std::atoi(argv[1]));
  argv[1] = argv[0];
  return hoppath::run(argc - 1, argv + 1, e);
}
