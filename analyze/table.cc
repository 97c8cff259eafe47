#include "analyze/table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The CSV's words for a verdict, as they have always been.
const char* csv_verdict(verdict v) {
  switch (v) {
    case verdict::too_even:
      return "more even than random";
    case verdict::worse:
      return "worse than random";
    case verdict::consistent:
      break;
  }
  return "consistent with random";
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

// z to two decimals, in at most 9 characters: past 99,999 in the exponent's form.
std::string z_text(double z) {
  return printf_text(std::fabs(z) < 1e5 || std::isinf(z) ? "%+.2f" : "%+.2e", z);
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
      cells[3].push_back(z_text(s.z_pairs));
      cells[4].push_back(tail_text(s.p_pairs));
    }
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

std::string heading(const block& b, uint64_t slots, bool wide) {
  const uint64_t n = b.lines.front().derivatives;
  const std::string line =
      printf_text("KT_derivatives = %s (%.3f keys a slot), block at line %llu", count(n).c_str(),
                  static_cast<double>(n) / static_cast<double>(slots),
                  static_cast<unsigned long long>(b.first_line));
  return wide ? line + "\n" : wrapped(line);
}

// A maximum known only from below: what the field showed and why the bound is above it.
std::string truncation_notes(const block& b, const std::vector<assessment>& a, uint64_t slots,
                             bool wide) {
  const uint64_t n = b.lines.front().derivatives;
  std::string out;
  for (size_t f = 0; f < b.lines.size(); ++f) {
    if (!a[f].max_truncated) continue;
    const std::string line = printf_text(
        "%s: MAXcollisionsAtSomeSlots shows only the last six digits (%s): %s keys in the %s "
        "slot%s in use put at least %s in one, the max above",
        b.lines[f].name.c_str(), count(b.lines[f].max).c_str(), count(n).c_str(),
        count(slots - b.lines[f].free).c_str(), slots - b.lines[f].free == 1 ? "" : "s",
        count(a[f].max).c_str());
    out += wide ? line + "\n" : wrapped(line, kColumns, 2);
  }
  return out;
}

std::string block_ranking(const block& b, const std::vector<assessment>& a, bool wide) {
  const std::vector<int> order = rank(a);
  std::vector<std::string> names;
  for (int f : order) names.push_back(b.lines[f].name);
  return ranking_text("ranking, closest to random first:", names, block_places(a, order), wide);
}

// Every column, one row a function.
std::string wide_rows(const block& b, const std::vector<assessment>& a) {
  const bool pairs = !a.empty() && a.front().has_pairs;
  int name_width = 14, max_width = 5;
  for (size_t f = 0; f < a.size(); ++f) {
    name_width = std::max(name_width, static_cast<int>(b.lines[f].name.size()));
    max_width = std::max(max_width, static_cast<int>(max_text(b.lines[f], a[f]).size()));
  }
  const pairs_columns pc(pairs ? a : std::vector<assessment>());
  std::string out =
      printf_text("%-*s %*s %11s %12s %10s %12s %14s %9s %8s%s  %-5s  %s\n", name_width, "function",
                  max_width, "max", "at max", "ideal at max", "p(max>=)", "free", "ideal free",
                  "sd", pairs ? "z free" : "z", pairs ? pc.row(0).c_str() : "", "by", "verdict");
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    out += printf_text(
        "%-*s %*s %11s %12.3g %10s %12s %14s %9s %8s%s  %-5s  %s\n", name_width, r.name.c_str(),
        max_width, max_text(r, s).c_str(), count(r.slots_at_max).c_str(), s.expected_at_max,
        probability_text(s.p_max_at_least).c_str(), count(r.free).c_str(),
        grouped_fixed(s.expected_free, 1).c_str(), grouped_fixed(s.sd_free, 1).c_str(),
        z_text(s.z_free).c_str(), pairs ? pc.row(f + 1).c_str() : "", decider_text(s.by),
        verdict_label(s).c_str());
  }
  return out;
}

// The columns that decide, in kColumns. Names are labels, 14 characters at most
// (report/names.h), and the verdict 39 with " (weak)"; only a block that mixes a maximum known
// from its bound, a chance of ">0.999999" and a z in the exponent's form with the longest
// verdict could pass 80 characters: it loses the max column, then p(max>=), until it fits.
std::string narrow_rows(const block& b, const std::vector<assessment>& a) {
  enum { kName, kMax, kP, kZ, kBy, kVerdict, kCount };
  const char* heads[kCount] = {"function", "max", "p(max>=)", "z", "by", "verdict"};
  std::vector<std::string> cells[kCount];
  size_t width[kCount];
  bool shown[kCount];
  for (int c = 0; c < kCount; ++c) {
    cells[c].push_back(heads[c]);
    width[c] = std::strlen(heads[c]);
    shown[c] = true;
  }
  for (size_t f = 0; f < a.size(); ++f) {
    const std::string row[kCount] = {
        b.lines[f].name,  max_text(b.lines[f], a[f]), probability_text(a[f].p_max_at_least),
        z_text(a[f].z()), decider_text(a[f].by),      verdict_label(a[f])};
    for (int c = 0; c < kCount; ++c) {
      cells[c].push_back(row[c]);
      width[c] = std::max(width[c], row[c].size());
    }
  }
  // "function max p(max>=) z  by  verdict": two spaces around the test's name, one elsewhere.
  auto total = [&] {
    size_t n = width[kName] + 2 + width[kBy] + 2 + width[kVerdict];
    for (int c : {kMax, kP, kZ}) n += shown[c] ? 1 + width[c] : 0;
    return n;
  };
  for (int c : {kMax, kP}) {
    if (total() > kColumns) shown[c] = false;
  }
  std::string out;
  for (size_t r = 0; r < cells[kName].size(); ++r) {
    out += printf_text("%-*s", static_cast<int>(width[kName]), cells[kName][r].c_str());
    for (int c : {kMax, kP, kZ}) {
      if (shown[c]) out += printf_text(" %*s", static_cast<int>(width[c]), cells[c][r].c_str());
    }
    out += printf_text("  %-*s  %s\n", static_cast<int>(width[kBy]), cells[kBy][r].c_str(),
                       cells[kVerdict][r].c_str());
  }
  return out;
}

}  // namespace

std::string block_table(const block& b, const std::vector<assessment>& a, uint64_t slots,
                        bool wide) {
  return heading(b, slots, wide) + (wide ? wide_rows(b, a) : narrow_rows(b, a)) +
         truncation_notes(b, a, slots, wide) + block_ranking(b, a, wide) + "\n";
}

std::string legend(bool wide) {
  const std::string text =
      std::string(
          "z: how far a function is from an ideal random one, in standard deviations, "
          "on the test its verdict rests on (by): pairs, the pairs of derivatives that "
          "share a slot (hoppath --pairs); free, the free slots; max where only the "
          "fullest slot makes a function worse (p(max>=) below 0.001). Verdicts: z "
          "below -3 ") +
      verdict_text(verdict::too_even) + "; above +3 " + verdict_text(verdict::worse) +
      "; otherwise " + verdict_text(verdict::consistent) +
      ". In a ranking = marks a tie: |z| within " + printf_text("%.0f", kTiedWithin) +
      " of the first of its group, as close as noise puts two random functions." +
      (wide ? "" : " --wide shows every column.");
  return (wide ? text + "\n" : wrapped(text)) + "\n";
}

std::string weak_note(const block& b, const assessment& a, uint64_t slots, bool wide) {
  const uint64_t n = b.lines.front().derivatives;
  const std::string line = printf_text(
      "From here on (KT_derivatives = %s, %.3f keys a slot) an ideal function leaves fewer than "
      "%.0f slots free (%s expected): the free-slot test has lost its power, and its verdicts "
      "are marked weak. hoppath --pairs adds a test that keeps it at every length of run.",
      count(n).c_str(), static_cast<double>(n) / static_cast<double>(slots), kWeakFreeSlots,
      printf_text("%.3g", a.expected_free).c_str());
  return wide ? line + "\n" : wrapped(line);
}

std::string csv_header() {
  return "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
         "p_max_at_least,expected_at_max,verdict,pairs,expected_pairs,sd_pairs,z_pairs,p_pairs,"
         "weak,max_truncated,decided_by\n";
}

std::string csv_rows(const block& b, const std::vector<assessment>& a) {
  std::string out;
  for (size_t f = 0; f < b.lines.size(); ++f) {
    const report_line& r = b.lines[f];
    const assessment& s = a[f];
    const std::string pairs =
        s.has_pairs ? printf_text("%s,%.3f,%.3f,%.4f,%.6e", pairs_count(s.pairs, false).c_str(),
                                  s.expected_pairs, s.sd_pairs, s.z_pairs, s.p_pairs)
                    : ",,,,";
    out += printf_text("%llu,%s,%llu,%llu,%llu,%.3f,%.3f,%.4f,%.6e,%.6e,%s,%s,%d,%d,%s\n",
                       static_cast<unsigned long long>(r.derivatives), csv_field(r.name).c_str(),
                       static_cast<unsigned long long>(max_of(r, s)),
                       static_cast<unsigned long long>(r.slots_at_max),
                       static_cast<unsigned long long>(r.free), s.expected_free, s.sd_free,
                       s.z_free, s.p_max_at_least, s.expected_at_max, csv_verdict(s.v),
                       pairs.c_str(), s.weak ? 1 : 0, s.max_truncated ? 1 : 0, decider_text(s.by));
  }
  return out;
}

}  // namespace hoppath
