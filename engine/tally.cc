#include "engine/tally.h"

#include <string>

#include "base/out.h"
#include "tour/tour.h"

namespace hoppath {

uint64_t derivatives;
bool first_tour_done;

void print_first_tour(const int32_t* squares) {
  const std::string block = first_tour_block(squares);
  out_write(block.data(), block.size());
  out_flush();
  first_tour_done = true;
}

void reset_tally() {
  derivatives = 0;
  first_tour_done = false;
}

}  // namespace hoppath
