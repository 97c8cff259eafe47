// hoppath: the program with the fast engine, on every processor the process may use.
#include <cstdlib>

#include "base/thread.h"
#include "driver/engines.h"
#include "driver/progress.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  hoppath::fast_engine engine(hoppath::available_cpus());
  const int status = hoppath::run(argc, argv, engine);
  hoppath::progress_clear();
  // A run that met its target leaves its search threads and counting workers where they are,
  // deliberately: they hold nothing to close (standard output has left block by block), and
  // ending here, without exit's destructors and handlers, keeps those from running under them.
  std::_Exit(status);
}
