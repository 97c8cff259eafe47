// hoppath_reference: the program with the literal engine, the model for the fast one.
#include "driver/engines.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  hoppath::literal_engine engine;
  return hoppath::run(argc, argv, engine);
}
