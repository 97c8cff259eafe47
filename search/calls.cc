#include "search/calls.h"

#include "search/play.h"
#include "search/walk.h"

namespace hoppath {
namespace {

void ignore() {}

}  // namespace

search_totals count_calls(const int32_t* path, int32_t n) {
  reset_search();
  set_path(path, n - 1);
  on_tour = ignore;
  walk(path[n - 1]);
  const search_totals t = {jumps, tours};
  reset_search();
  return t;
}

}  // namespace hoppath
