/*
 * Finds the closest name by computing an edit distance to each candidate in turn.
 */
#include "driver/nearest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hoppath {
namespace {

// The optimal string alignment distance: Levenshtein's, with a swap of neighbours as one edit.
size_t edits(std::string_view a, std::string_view b) {
  const size_t w = b.size() + 1;
  // d[i * w + j] holds the distance from the first i characters of a to the first j of b.
  std::vector<size_t> d((a.size() + 1) * w);
  for (size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t best =
          std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + change});
      // A swap costs one edit: "--piars" is 1 from "--pairs", where two changes would make 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, d[(i - 2) * w + j - 2] + 1);
      }
      d[i * w + j] = best;
    }
  }
  return d[a.size() * w + b.size()];
}

}  // namespace

const char* nearest_name(std::string_view word, std::span<const char* const> names) {
  const char* best = nullptr;
  // Starting at 3 admits at most two edits; the strict comparison below keeps the earlier name on
  // a tie. "-h" has length 2, so only an exact match can return it.
  size_t fewest = 3;
  for (const char* name : names) {
    const size_t e = edits(word, name);
    if (e < fewest && std::strlen(name) > 2 * e) {
      best = name;
      fewest = e;
    }
  }
  return best;
}

}  // namespace hoppath
