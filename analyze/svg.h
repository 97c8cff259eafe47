// A plot of each function's z against keys per slot on a log axis, as a standalone SVG
// document. Per function: the pairs' z in a panel of its own where the run counted pairs, the
// free slots' z in another (left out, with a note, where too few slots are expected free for
// it to say anything), a strip of the blocks' verdicts, each panel on its own scale, so a
// function far from random does not squash the others into a line. A mark per block where the
// blocks stand apart, a bar per verdict over a stretch where they do not; coloured by verdict.
#ifndef HOPPATH_ANALYZE_SVG_H_
#define HOPPATH_ANALYZE_SVG_H_

#include <string>

#include "analyze/summary.h"

namespace hoppath {

// z beyond a panel's range, infinite z included, is drawn at its edge. With no block the
// document holds only a message saying so.
std::string svg_plot(const summary& s);

}  // namespace hoppath

#endif  // HOPPATH_ANALYZE_SVG_H_
