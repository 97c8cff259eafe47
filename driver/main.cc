// hoppath: the program with the fast engine, on every processor the process may use.
#include "base/thread.h"
#include "driver/engines.h"
#include "driver/progress.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  const int status = hoppath::run(argc, argv, hoppath::fast_engine(hoppath::available_cpus()));
  hoppath::progress_clear();
  return status;
}
