/*
 * Formats the first tour and pushes it out at once.
 */
#include "engine/tally.h"

#include <string>

#include "base/out.h"
#include "tour/tour.h"

namespace hoppath {

// Doesn't test first_tour_done, so a second call prints again; t.out must be set.
void print_first_tour(tally& t, const int32_t* squares) {
  const std::string block = first_tour_block(squares);
  t.out->write(block.data(), block.size());
  t.out->flush();
  t.first_tour_done = true;
}

}  // namespace hoppath
