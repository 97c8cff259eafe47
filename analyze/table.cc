/*
 * Turns one block and its assessments into text, either as an aligned table for reading or as CSV
 * rows. Both forms walk the lines of the block and the assessments by the same index, so the two
 * lists must match in length and order. The small helpers decide how a single value is shown, and
 * the table measures its variable columns before it prints anything.
 */
#include "analyze/table.h"

#include <algorithm>

#include "analyze/format.h"

namespace hoppath {

namespace {

// The count passes through a double, which holds whole numbers exactly up to 2^53.
std::string count(uint64_t v) {
  return grouped_fixed(static_cast<double>(v), 0);
}

// The text is built in a local buffer and returned as a string of its own. The table asks for
// grouped digits; the CSV must not, since a separator could split the field.
std::string pairs_count(pair_count v, bool grouped) {
  char text[kPairTextSize];
  return pair_text(v, grouped, text);
}

// A name in quotes, its quotes doubled, if it holds a comma or a quote; as it is otherwise.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The largest count as read: a maximum known only from below is its bound.
uint64_t max_of(const report_line& r, const assessment& s) {
  return s.max_truncated ? s.max : r.max;
}

// A maximum known only from below is shown as its bound after ">=".
std::string max_text(const report_line& r, const assessment& s) {
  return (s.max_truncated ? ">=" : "") + std::to_string(max_of(r, s));
}

// A chance too small for a double is shown as below the smallest one printed.
std::string tail_text(double p) {
  return p < 1e-300 ? "<1e-300" : probability_text(p);
}

// The pairs columns, right-aligned to the widest of their heading and values.
struct pairs_columns {
  static constexpr int kColumns = 5;
  std::vector<std::string> cells[kColumns];
  size_t width[kColumns] = {};

  explicit pairs_columns(const std::vector<assessment>& a) {
    const char* heads[kColumns] = {"pairs", "ideal pairs", "sd", "z pairs", "P"};
    for (int c = 0; c < kColumns; ++c) cells[c].push_back(heads[c]);
    for (const assessment& s : a) {
      cells[0].push_back(pairs_count(s.pairs, true));
      cells[1].push_back(grouped_fixed(s.expected_pairs, 1));
      cells[2].push_back(grouped_fixed(s.sd_pairs, 1));
      cells[3].push_back(printf_text("%+.2f", s.z_pairs));
      cells[4].push_back(tail_text(s.p_pairs));
    }
    // Widths are taken once all cells exist, because a long value in the last row widens the
    // heading too.
    for (int c = 0; c < kColumns; ++c) {
      for (const std::string& t : cells[c]) width[c] = std::max(width[c], t.size());
    }
  }

  // Row 0 is the heading.
  std::string row(size_t r) const {
    std::string out;
    for (int c = 0; c < kColumns; ++c) {
      out += printf_text(" %*s", static_cast<int>(width[c]), cells[c][r].c_str());
    }
    return out;
  }
};

}  // namespace

// Needs at least one line in b, whose derivatives stand for all lines, and a slots count above
// zero.
std::string block_table(const block& b, const std::vector<assessment>& a, uint64_t slots) {
  const uint64_t n = b.lines.front().derivatives;
  // The first assessment decides for the whole block whether the pairs columns appear.
  const bool pairs = !a.empty() && a.front().has_pairs;
  std::string out =
      printf_text("KT_derivatives = %s (%.3f keys a slot), block at line %llu\n", count(n).c_str(),
                  static_cast<double>(n) / static_cast<double>(slots),
                  static_cast<unsigned long long>(b.first_line));
  // Starts at 5 and grows with the longest text: ">=1234567" makes the column 9 wide.
  int max_width = 5;
  for (size_t f = 0; f < a.size(); ++f) {
    max_width = std::max(max_width, static_cast<int>(max_text(b.lines[f], a[f]).size()));
  }
  const pairs_columns pc(pairs ? a : std::vector<assessment>());
  out += printf_text("%-14s %*s %11s %12s %10s %12s %14s %9s %8s%s  %s\n", "function", max_width,
                     "max", "at max", "ideal at max", "p(max>=)", "free", "ideal free", "sd",
                     pairs ? "z free" : "z", pairs ? pc.row(0).c_str() : "", "verdict");
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    // The widths must stay equal to those of the heading above, number by number, or the columns
    // drift apart.
    out += printf_text("%-14s %*s %11s %12.3g %10s %12s %14s %9s %+8.2f%s  %s\n", r.name.c_str(),
                       max_width, max_text(r, s).c_str(), count(r.slots_at_max).c_str(),
                       s.expected_at_max, probability_text(s.p_max_at_least).c_str(),
                       count(r.free).c_str(), grouped_fixed(s.expected_free, 1).c_str(),
                       grouped_fixed(s.sd_free, 1).c_str(), s.z_free,
                       pairs ? pc.row(f + 1).c_str() : "", verdict_label(s).c_str());
  }
  // Notes come after the table, one per function whose maximum is only a bound. The slots in use
  // are the total less the free ones.
  for (size_t f = 0; f < b.lines.size(); ++f) {
    if (!a[f].max_truncated) continue;
    out += printf_text(
        "%s: MAXcollisionsAtSomeSlots shows only the last six digits (%s): %s keys in the %s "
        "slot%s in use put at least %s in one, the max above\n",
        b.lines[f].name.c_str(), count(b.lines[f].max).c_str(), count(n).c_str(),
        count(slots - b.lines[f].free).c_str(), slots - b.lines[f].free == 1 ? "" : "s",
        count(a[f].max).c_str());
  }
  out += "ranking, closest to random first:";
  // This ranking judges the one block from its assessments, unlike summary::rank, which weighs the
  // whole run.
  const std::vector<int> order = rank(a);
  for (size_t i = 0; i < order.size(); ++i) {
    out += printf_text(" %zu. %s", i + 1, b.lines[order[i]].name.c_str());
  }
  return out + "\n\n";
}

// The wording covers this block and those after it, so it fits the first block whose verdicts are
// weak.
std::string weak_note(const block& b, const assessment& a, uint64_t slots) {
  const uint64_t n = b.lines.front().derivatives;
  return printf_text(
      "From here on (KT_derivatives = %s, %.3f keys a slot) an ideal function leaves fewer than "
      "%.0f slots free (%s expected): the free-slot test has lost its power, and its verdicts "
      "are marked weak. hoppath --pairs adds a test that keeps it at every length of run.\n",
      count(n).c_str(), static_cast<double>(n) / static_cast<double>(slots), kWeakFreeSlots,
      printf_text("%.3g", a.expected_free).c_str());
}

// Names 18 columns, and csv_rows must write its fields in the same order.
std::string csv_header() {
  return "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
         "p_max_at_least,expected_at_max,verdict,pairs,expected_pairs,sd_pairs,z_pairs,p_pairs,"
         "weak,max_truncated\n";
}

std::string csv_rows(const block& b, const std::vector<assessment>& a) {
  std::string out;
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    // Stands for five fields at once. Without pairs the four commas leave all five empty, so weak
    // and max_truncated keep their places.
    const std::string pairs =
        s.has_pairs ? printf_text("%s,%.3f,%.3f,%.4f,%.6e", pairs_count(s.pairs, false).c_str(),
                                  s.expected_pairs, s.sd_pairs, s.z_pairs, s.p_pairs)
                    : ",,,,";
    // The maximum is written as a bare number even where it is only a lower bound; max_truncated =
    // 1 tells the two apart. Weakness likewise has its own 0 or 1 column.
    out += printf_text("%llu,%s,%llu,%llu,%llu,%.3f,%.3f,%.4f,%.6e,%.6e,%s,%s,%d,%d\n",
                       static_cast<unsigned long long>(r.derivatives), csv_field(r.name).c_str(),
                       static_cast<unsigned long long>(max_of(r, s)),
                       static_cast<unsigned long long>(r.slots_at_max),
                       static_cast<unsigned long long>(r.free), s.expected_free, s.sd_free,
                       s.z_free, s.p_max_at_least, s.expected_at_max, verdict_text(s.v),
                       pairs.c_str(), s.weak ? 1 : 0, s.max_truncated ? 1 : 0);
  }
  return out;
}

}  // namespace hoppath
