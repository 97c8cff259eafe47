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
      functions_.emplace_back();
      functions_.back().name = b.lines[f].name;
      it = functions_.end() - 1;
    }
    if (a[f].weak) {
      ++it->weak;
    } else if (a[f].v == verdict::consistent) {
      ++it->consistent;
    } else if (a[f].v == verdict::too_even) {
      ++it->too_even;
    } else {
      ++it->worse;
    }
    pairs_ = pairs_ || a[f].has_pairs;
    it->points.push_back({keys, a[f].z_free, a[f].v, a[f].weak, a[f].has_pairs, a[f].z_pairs});
  }
}

const point* function_record::last_standing() const {
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    if (!p->weak) return &*p;
  }
  return nullptr;
}

namespace {

// |z| of the last standing verdict; past every other when there is none.
double last_distance(const function_record& r) {
  const point* p = r.last_standing();
  return p == nullptr ? HUGE_VAL : std::fabs(p->z());
}

}  // namespace

std::vector<int> summary::rank() const {
  std::vector<int> order(functions_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
    const function_record& a = functions_[x];
    const function_record& b = functions_[y];
    if (a.consistent != b.consistent) return a.consistent > b.consistent;
    if (a.worse != b.worse) return a.worse < b.worse;
    return last_distance(a) < last_distance(b);
  });
  return order;
}

std::vector<int> summary::places(const std::vector<int>& order) const {
  return hoppath::places(order.size(), [this, &order](size_t first, size_t other) {
    const function_record& a = functions_[order[first]];
    const function_record& b = functions_[order[other]];
    if (a.consistent != b.consistent || a.worse != b.worse) return false;
    const double za = last_distance(a), zb = last_distance(b);
    if (std::isinf(za) || std::isinf(zb)) return za == zb;
    return std::fabs(za - zb) < kTiedWithin;
  });
}

std::string summary::text(bool wide) const {
  if (blocks_ == 0) return "";
  const std::string head =
      printf_text("over the run: %llu block%s, the last at KT_derivatives = %s (%.3f keys a slot)",
                  static_cast<unsigned long long>(blocks_), blocks_ == 1 ? "" : "s",
                  grouped_fixed(static_cast<double>(last_derivatives_), 0).c_str(),
                  static_cast<double>(last_derivatives_) / static_cast<double>(slots_));
  std::string out = wide ? head + "\n" : wrapped(head);
  bool weak = false;
  for (const function_record& r : functions_) weak = weak || r.weak != 0;
  // Names are labels, 14 characters at most (report/names.h): 62 columns at most.
  out += printf_text("%-14s %6s %11s %8s%s %*s\n", "function", "worse", "consistent", "too even",
                     weak ? "   weak" : "", pairs_ ? 12 : 8, pairs_ ? "last z pairs" : "last z");
  for (const function_record& r : functions_) {
    const point* last = r.last_standing();
    out += printf_text(
        "%-14s %6llu %11llu %8llu%s %*s\n", r.name.c_str(),
        static_cast<unsigned long long>(r.worse), static_cast<unsigned long long>(r.consistent),
        static_cast<unsigned long long>(r.too_even),
        weak ? printf_text(" %6llu", static_cast<unsigned long long>(r.weak)).c_str() : "",
        pairs_ ? 12 : 8, last == nullptr ? "none" : printf_text("%+.2f", last->z()).c_str());
  }
  if (weak) {
    const std::string note =
        "weak: blocks judged by free slots where fewer than " +
        printf_text("%.0f", kWeakFreeSlots) +
        " were expected free, a test without power there; they count as none of worse, "
        "consistent or too even, and the last z is that of the last block before them";
    out += wide ? note + "\n" : wrapped(note);
  }
  const std::vector<int> order = rank();
  std::vector<std::string> names;
  for (int f : order) names.push_back(functions_[f].name);
  return out +
         ranking_text("ranking over the run, closest to random first:", names, places(order),
                      wide) +
         "\n";
}

}  // namespace hoppath
