/*
 * Keeps a running record of each function's verdicts and turns it into the closing text.
 * summary::add appends one point per report line, and the const methods work from those stored
 * points and the counts kept beside them. Blocks have to be added in input order, because
 * last_standing, last_free and settled_from walk the points from the back and outside joins
 * neighbours by block number. text draws on all of these, then calls rank and hands its order to
 * places.
 */
#include "analyze/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analyze/format.h"

namespace hoppath {

// Needs at least one line in b, since the derivatives are read from the first, and an assessment
// in a for each line, since both are indexed by f. With 1,000 slots, a block at 2,999 derivatives
// gets number (2,999 + 500) / 1,000 = 3; one below 500 would round to 0 and is raised to 1, which
// leaves 0 free to mean "no block" in settled_from.
void summary::add(const block& b, const std::vector<assessment>& a) {
  ++blocks_;
  last_derivatives_ = b.lines.front().derivatives;
  const double keys = static_cast<double>(last_derivatives_) / static_cast<double>(slots_);
  // A report comes one derivative before each multiple of m: its number, whatever part of a
  // run the input holds.
  const uint64_t report = std::max<uint64_t>((last_derivatives_ + slots_ / 2) / slots_, 1);
  for (size_t f = 0; f < b.lines.size(); ++f) {
    auto it = std::find_if(functions_.begin(), functions_.end(),
                           [&b, f](const function_record& r) { return r.name == b.lines[f].name; });
    if (it == functions_.end()) {
      functions_.emplace_back();
      functions_.back().name = b.lines[f].name;
      // emplace_back may have moved the vector's storage, so the iterator is taken afresh.
      it = functions_.end() - 1;
    }
    // Weak is tested first, so a weak verdict adds to this count alone, whatever its v. The four
    // counts of a function therefore sum to its number of points.
    if (a[f].weak) {
      ++it->weak;
    } else if (a[f].v == verdict::consistent) {
      ++it->consistent;
    } else if (a[f].v == verdict::too_even) {
      ++it->too_even;
    } else {
      ++it->worse;
    }
    // Once set it stays set: a single block with pairs gives the whole table its pairs columns.
    pairs_ = pairs_ || a[f].has_pairs;
    it->points.push_back({report, keys, a[f].z_free, a[f].v, a[f].weak,
                          a[f].expected_free < kWeakFreeSlots, a[f].has_pairs, a[f].z_pairs});
  }
}

// The pointer leads into points, so a later add, which may move that storage, can leave it
// dangling.
const point* function_record::last_standing() const {
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    if (!p->weak && (p->has_pairs || !p->free_weak)) return &*p;
  }
  return nullptr;
}

const point* function_record::last_free() const {
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    if (!p->free_weak) return &*p;
  }
  return nullptr;
}

// Walks backwards and stops at the first verdict that differs. With blocks 1 worse, 2 consistent,
// 3 weak and 4 consistent it sets consistent and returns 2: the weak block neither breaks the run
// nor starts it. When all are weak, *settled is left as the caller set it.
uint64_t function_record::settled_from(verdict* settled) const {
  uint64_t from = 0;
  bool found = false;
  for (auto p = points.rbegin(); p != points.rend(); ++p) {
    if (p->weak) continue;
    if (!found) *settled = p->v, found = true;
    if (p->v != *settled) break;
    from = p->block;
  }
  return from;
}

std::vector<function_record::stretch> function_record::outside() const {
  std::vector<stretch> out;
  for (const point& p : points) {
    const bool off = !p.weak && p.v != verdict::consistent;
    if (!off) continue;
    // A stretch grows only by the next block number with the same verdict. Blocks 3 and 4 worse,
    // then 5 and 7 too even, give 3-4, 5-5 and 7-7; a weak or consistent block 6 leaves the gap
    // that parts the last two.
    if (!out.empty() && out.back().v == p.v && out.back().last + 1 == p.block) {
      out.back().last = p.block;
    } else {
      out.push_back({p.block, p.block, p.v});
    }
  }
  return out;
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
  // Distances are compared exactly here. A tolerance would not be transitive, which a sort's
  // comparison must be, so near ties are left to places. Functions equal in all three keep the
  // order they were recorded in.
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
  // The qualified name is needed, as the member would hide the free function. first and other are
  // positions in order, not indices into functions_.
  return hoppath::places(order.size(), [this, &order](size_t first, size_t other) {
    const function_record& a = functions_[order[first]];
    const function_record& b = functions_[order[other]];
    if (a.consistent != b.consistent || a.worse != b.worse) return false;
    const double za = last_distance(a), zb = last_distance(b);
    // Two infinite distances would subtract to NaN, which compares false, so two functions without
    // a standing verdict would not tie.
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
  // Names are labels, 14 characters at most (report/names.h): 75 columns at most.
  const auto z_text = [](const point* p, bool pairs) {
    // A null point prints as "none", which also keeps p from being read.
    return p == nullptr ? std::string("none")
                        : printf_text("%+.2f", pairs ? p->z_pairs : p->z_free);
  };
  // The widths here and in the row format below must change together: " last z free" takes 12
  // columns, as " %11s" does, and "   weak" takes 7, as " %6llu" does.
  out += printf_text("%-14s %6s %11s %8s%s %*s%s\n", "function", "worse", "consistent", "too even",
                     weak ? "   weak" : "", pairs_ ? 12 : 8, pairs_ ? "last z pairs" : "last z",
                     pairs_ ? " last z free" : "");
  for (const function_record& r : functions_) {
    const point* last = r.last_standing();
    out += printf_text(
        "%-14s %6llu %11llu %8llu%s %*s%s\n", r.name.c_str(),
        static_cast<unsigned long long>(r.worse), static_cast<unsigned long long>(r.consistent),
        static_cast<unsigned long long>(r.too_even),
        weak ? printf_text(" %6llu", static_cast<unsigned long long>(r.weak)).c_str() : "",
        pairs_ ? 12 : 8, z_text(last, last != nullptr && last->has_pairs).c_str(),
        pairs_ ? printf_text(" %11s", z_text(r.last_free(), false).c_str()).c_str() : "");
  }
  // The free slots lose their power at the same block for every function: n and m are theirs.
  const point* free_end = nullptr;
  for (const function_record& r : functions_) {
    const point* p = r.last_free();
    if (p != nullptr && (free_end == nullptr || p->block > free_end->block)) free_end = p;
  }
  // points.back() exists for each recorded function, because add pushes a point in the same pass
  // that creates the record.
  const bool free_lost = !functions_.empty() && functions_.front().points.back().free_weak;
  if (free_lost) {
    const std::string note =
        (free_end == nullptr ? std::string("no block")
                             : printf_text("the last z%s is of block %llu,", pairs_ ? " free" : "",
                                           static_cast<unsigned long long>(free_end->block)) +
                                   " the last") +
        " with at least " + printf_text("%.0f", kWeakFreeSlots) +
        " slots expected free; past it the free-slot test has no power" +
        (weak ? ", and its verdicts are weak: they count as none of worse, consistent or too even"
              : "");
    out += wide ? note + "\n" : wrapped(note);
  }
  out += "what changed over the run:\n";
  for (const function_record& r : functions_) {
    // The starting value is never printed: if settled_from leaves it alone, it returns 0 and the
    // line ends early.
    verdict v = verdict::consistent;
    const uint64_t from = r.settled_from(&v);
    std::string line = printf_text("%-14s ", r.name.c_str());
    if (from == 0) {
      out += line + "no verdict that is not weak\n";
      continue;
    }
    const char* word = v == verdict::worse      ? "worse"
                       : v == verdict::too_even ? "too even"
                                                : "consistent";
    line += printf_text("%s from block %s on", word,
                        grouped_fixed(static_cast<double>(from), 0).c_str());
    const std::vector<function_record::stretch> off = r.outside();
    if (off.empty()) {
      line += "; never worse or too even";
    } else {
      uint64_t n = 0;
      // Both ends count, so 3-4 and 7-7 make 3 blocks.
      for (const function_record::stretch& x : off) n += x.last - x.first + 1;
      line += printf_text("; worse or too even in %s block%s, %s stretch%s:",
                          grouped_fixed(static_cast<double>(n), 0).c_str(), n == 1 ? "" : "s",
                          grouped_fixed(static_cast<double>(off.size()), 0).c_str(),
                          off.size() == 1 ? "" : "es");
      // The longest few, in order of blocks, so that a run with many stays on a screen.
      constexpr size_t kShown = 4;
      std::vector<size_t> shown(off.size());
      std::iota(shown.begin(), shown.end(), 0);
      // Sorts indices by length, where equal lengths keep the earlier stretch first. For lengths
      // 1, 5, 2, 2, 9, 1 the four kept are indices 4, 1, 2, 3, and the second sort puts them back
      // in block order as 1, 2, 3, 4.
      std::stable_sort(shown.begin(), shown.end(), [&off](size_t a, size_t b) {
        return off[a].last - off[a].first > off[b].last - off[b].first;
      });
      shown.resize(std::min(shown.size(), kShown));
      std::sort(shown.begin(), shown.end());
      for (size_t k = 0; k < shown.size(); ++k) {
        const function_record::stretch& x = off[shown[k]];
        const std::string blocks = x.first == x.last
                                       ? grouped_fixed(static_cast<double>(x.first), 0)
                                       : grouped_fixed(static_cast<double>(x.first), 0) + "-" +
                                             grouped_fixed(static_cast<double>(x.last), 0);
        line += printf_text("%s %s %s", k == 0 ? "" : ",", blocks.c_str(),
                            x.v == verdict::worse ? "worse" : "too even");
      }
      if (off.size() > shown.size()) {
        line += printf_text(", and %zu shorter", off.size() - shown.size());
      }
    }
    if (wide) {
      out += line + "\n";
    } else {
      // The name's padding kept whole, as the first word: the text after it lines up.
      std::vector<std::string> words = {line.substr(0, 14)};
      // Column 14 is the space after the padded name, so splitting starts at 15. The last word
      // sets at to size + 1, which ends the loop.
      for (size_t at = 15; at <= line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end + 1;
      }
      out += wrapped(words, kColumns, 15);
    }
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
