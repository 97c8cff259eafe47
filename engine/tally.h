// What every engine counts and shows once: the derivatives counted so far and the first tour.
#ifndef HOPPATH_ENGINE_TALLY_H_
#define HOPPATH_ENGINE_TALLY_H_

#include <cstdint>

namespace hoppath {

class out_writer;
class saver;
struct table_set;
struct added_set;

// One run's, owned by the driver and handed to the engine; zero at start.
struct tally {
  uint64_t derivatives = 0;  // derivatives counted so far (KT_derivatives)
  bool first_tour_done = false;
  saver* saves = nullptr;            // where the counts are saved at report moments, if anywhere
  table_set* tables = nullptr;       // the run's slot tables, obtained before the engine starts
  const added_set* added = nullptr;  // the functions the run adds to the five
  out_writer* out = nullptr;         // the run's standard output
};

// The first-tour block: "The first KT:", the tour's text, the heading and its 64
// derivatives, one a line, as one block. Sets t.first_tour_done.
void print_first_tour(tally& t, const int32_t* squares);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_TALLY_H_
