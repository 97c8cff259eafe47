// A plot of each function's z of free slots against keys per slot, as a standalone SVG
// document: a panel per function, each with its own scale, so a function far from random
// does not squash the others into a line.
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
