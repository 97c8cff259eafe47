#include "analyze/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analyze/format.h"

namespace hoppath {

void summary::add(const block& b, const std::vector<assessment>& a) {
  ++blocks_;
  last_derivatives_ = b.lines.front().derivatives;
  const double keys = static_cast<double>(last_derivatives_) / static_cast<double>(slots_);
  for (size_t f = 0; f < b.lines.size(); ++f) {
    auto it = std::find_if(functions_.begin(), functions_.end(),
                           [&b, f](const function_record& r) { return r.name == b.lines[f].name; });
    if (it == functions_.end()) {
      functions_.push_back({b.lines[f].name, 0, 0, 0, {}});
      it = functions_.end() - 1;
    }
    switch (a[f].v) {
      case verdict::consistent:
        ++it->consistent;
        break;
      case verdict::more_even:
        ++it->more_even;
        break;
      case verdict::worse:
        ++it->worse;
        break;
    }
    it->points.push_back({keys, a[f].z_free, a[f].v});
  }
}

std::vector<int> summary::rank() const {
  std::vector<int> order(functions_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
    const function_record& a = functions_[x];
    const function_record& b = functions_[y];
    if (a.consistent != b.consistent) return a.consistent > b.consistent;
    if (a.worse != b.worse) return a.worse < b.worse;
    return std::fabs(a.points.back().z_free) < std::fabs(b.points.back().z_free);
  });
  return order;
}

std::string summary::text() const {
  if (blocks_ == 0) return "";
  std::string out = printf_text(
      "over the run: %llu block%s, the last at KT_derivatives = %s (%.3f keys a slot)\n",
      static_cast<unsigned long long>(blocks_), blocks_ == 1 ? "" : "s",
      grouped_fixed(static_cast<double>(last_derivatives_), 0).c_str(),
      static_cast<double>(last_derivatives_) / static_cast<double>(slots_));
  out += printf_text("%-14s %6s %11s %10s %8s\n", "function", "worse", "consistent", "more even",
                     "last z");
  for (const function_record& r : functions_) {
    out += printf_text("%-14s %6llu %11llu %10llu %+8.2f\n", r.name.c_str(),
                       static_cast<unsigned long long>(r.worse),
                       static_cast<unsigned long long>(r.consistent),
                       static_cast<unsigned long long>(r.more_even), r.points.back().z_free);
  }
  out += "ranking over the run, closest to random first:";
  const std::vector<int> order = rank();
  for (size_t i = 0; i < order.size(); ++i) {
    out += printf_text(" %zu. %s", i + 1, functions_[order[i]].name.c_str());
  }
  return out + "\n\n";
}

}  // namespace hoppath
