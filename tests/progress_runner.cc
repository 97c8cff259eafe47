// hoppath with a progress clock that runs at 4,096 tours a second, whatever the engine's speed:
// the progress tests see the same lines on any machine.
#include <cstdint>
#include <cstdlib>

#include "base/thread.h"
#include "driver/engines.h"
#include "driver/progress.h"
#include "driver/run.h"

namespace {

double tours_clock(uint64_t tours) {
  return static_cast<double>(tours) / 4096.0;
}

}  // namespace

int main(int argc, char** argv) {
  hoppath::progress_clock(tours_clock);
  hoppath::fast_engine engine(hoppath::available_cpus());
  const int status = hoppath::run(argc, argv, engine);
  hoppath::progress_clear();
  std::_Exit(status);  // as hoppath does
}
