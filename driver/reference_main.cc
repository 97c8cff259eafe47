// hoppath_reference: the program with the literal engine, the model for the fast one.
#include "driver/engines.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  return hoppath::run(argc, argv, hoppath::literal_engine);
}
