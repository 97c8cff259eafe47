#include "checkpoint/check.h"

#include <cstring>
#include <string_view>

#include "board/board.h"
#include "checkpoint/recount.h"
#include "report/grouped.h"
#include "report/line.h"
#include "report/moment.h"
#include "search/split.h"
#include "search/tour_search.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

std::string square_name(int32_t s) {
  if (s < 1 || s > 64) return "square number " + std::to_string(s);
  return {file_letter(s), rank_digit(s)};
}

std::string squares_named(const std::vector<int32_t>& squares) {
  std::string text;
  for (const int32_t s : squares) {
    if (!text.empty()) text += ' ';
    text += square_name(s);
  }
  return text.empty() ? "none" : text;
}

std::string names_of(const std::vector<checkpoint_key::function>& functions) {
  std::string text;
  for (const checkpoint_key::function& f : functions) {
    if (!text.empty()) text += ", ";
    text += f.name;
  }
  return text.empty() ? "none" : text;
}

// The saved text, shown on one line.
std::string shown(std::string text) {
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) < ' ' || ch == 127) ch = '?';
  }
  return text;
}

std::string blocks_text(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " report block" : " report blocks");
}

std::string target_text(uint64_t target) {
  return target == 0 ? "0 (none)" : grouped(target);
}

}  // namespace

// The build first, since another build may read its arguments otherwise, then the arguments in
// the order they are given.
check_result check_key(const checkpoint_key& saved, const checkpoint_key& want, std::string* why) {
  if (saved.program != want.program) {
    *why = "written by another build (" + shown(saved.program) + "), not by this one (" +
           want.program + ")";
    return check_result::other_build;
  }
  if (saved.start != want.start) {
    const bool one = saved.start.size() == 1 && want.start.size() == 1;
    *why = std::string(one ? "saved for the start square " : "saved for the start squares ") +
           squares_named(saved.start) + ", not " + squares_named(want.start);
    return check_result::other_run;
  }
  if (saved.target != want.target) {
    *why = "saved for another COUNT: its tour target is " + target_text(saved.target) +
           ", this run's " + target_text(want.target);
    return check_result::other_run;
  }
  if (saved.pairs != want.pairs) {
    *why = saved.pairs ? "saved with --pairs, which this run is without"
                       : "saved without --pairs, which this run has";
    return check_result::other_run;
  }
  if (saved.functions.size() != want.functions.size()) {
    *why = "saved with other added functions (then " + shown(names_of(saved.functions)) + "; now " +
           names_of(want.functions) + ")";
    return check_result::other_run;
  }
  for (size_t i = 0; i < want.functions.size(); ++i) {
    const checkpoint_key::function& a = saved.functions[i];
    const checkpoint_key::function& b = want.functions[i];
    if (a == b) continue;
    if (a.name != b.name) {
      *why = "saved with other added functions (then " + shown(names_of(saved.functions)) +
             "; now " + names_of(want.functions) + ")";
      return check_result::other_run;
    }
    *why = "the added function " + b.name + " is not the one it was saved with (then " +
           shown(a.what) + "; now " + b.what + ")";
    return check_result::other_run;
  }
  return check_result::same_run;
}

namespace {

// The last tour is one play hands out below the start squares: a knight's tour that begins
// with them. Play walks every knight's path from them in full, so it finds every such tour, and
// the pruning of the fast search and the splitter (search/prune.h) only leaves out subtrees
// that hold no tour. Their resume, which checks the same three things (squares once, knight's
// moves, the start), therefore finds it, and the engine goes on after it; it is asked here too,
// so that a tour it would not find cannot reach the engine, which would take the search for
// exhausted.
std::string tour_problem(const checkpoint& c, const std::vector<int32_t>& start) {
  const int32_t* t = c.last_tour;
  for (size_t i = 0; i < start.size(); ++i) {
    if (t[i] != start[i]) {
      return "its last tour does not begin at the run's start (" + squares_named(start) +
             "): square " + std::to_string(i + 1) + " is " + square_name(t[i]);
    }
  }
  uint64_t seen = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t s = t[i];
    if (s < 1 || s > 64) return "its last tour holds " + square_name(s);
    if ((seen >> (s - 1) & 1) != 0) return "its last tour holds " + square_name(s) + " twice";
    seen |= uint64_t{1} << (s - 1);
    if (i == 0) continue;
    bool knight = false;
    for (const int32_t* to = list[t[i - 1]]; *to != 0; ++to) knight = knight || *to == s;
    if (!knight) {
      return "its last tour steps from " + square_name(t[i - 1]) + " to " + square_name(s) +
             ", which is no knight's move";
    }
  }
  const auto n = static_cast<int32_t>(start.size());
  tour_search search(nullptr);
  splitter units;
  if (!search.resume(start.data(), n, t) || (n < kSplit && !units.resume(start.data(), n, t))) {
    return "the search cannot go on after its last tour";
  }
  return "";
}

const char* name_of(int f, const checkpoint_key& want) {
  return f < kFunctions ? kFunctionNames[f] : want.functions[f - kFunctions].name.c_str();
}

// Reads the saved output line by line.
class lines {
 public:
  explicit lines(std::string_view text) : text_(text) {}
  // The next line with its newline; false at the end or before a last line without one.
  bool next(std::string_view* line) {
    const size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) return false;
    *line = text_.substr(at_, end + 1 - at_);
    at_ = end + 1;
    return true;
  }
  size_t at() const { return at_; }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// A saved settings line that stands for this run's: the same, or the line of an added
// function from a library that names its file otherwise (the function is the same: its bytes
// are compared with the key).
bool same_setting(std::string_view saved, std::string_view now, const checkpoint_key& want) {
  if (saved == now) return true;
  for (const checkpoint_key::function& f : want.functions) {
    if (!f.from_file) continue;
    const std::string p = "Added hash: " + f.name + " = " + f.name + " of ";
    if (saved.starts_with(p) && now.starts_with(p) && saved.size() > p.size() + 1) return true;
  }
  return false;
}

// An earlier block's report line: the line its figures would give, but for the figures' own
// digits and commas, which the saved tables no longer show.
bool report_shape(std::string_view saved, const char* model) {
  if (saved.size() != std::strlen(model)) return false;
  const size_t figures = std::string_view(model).find("; ") + 2;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == model[i]) continue;
    const bool digit = model[i] == ',' || (model[i] >= '0' && model[i] <= '9');
    if (i < figures || !digit || !(saved[i] == ',' || (saved[i] >= '0' && saved[i] <= '9'))) {
      return false;
    }
  }
  return true;
}

// The figure of a saved pairs line of the function `name`, or false where it is not one.
bool pairs_figure(std::string_view saved, const char* name, pair_count* pairs) {
  char model[kReportLineSize];
  format_pairs_line(model, name, 0);
  const std::string_view head(model, std::strlen(model) - 2);  // without "0\n"
  if (!saved.starts_with(head) || !saved.ends_with('\n')) return false;
  const std::string_view digits = saved.substr(head.size(), saved.size() - head.size() - 1);
  return parse_pair_text(digits.data(), digits.size(), true, pairs);
}

// What a report line shows of a table: its figures as printed. The largest counter is shown
// by its last six digits; the others in full.
struct shown_figures {
  uint64_t at_max = 0, max = 0, free_slots = 0, utilization = 0;
  pair_count pairs = 0;
};

// The figures of a saved report line that has its model's shape (report_shape): the numbers
// after the derivative count, in the order the line gives them.
shown_figures figures_of(std::string_view line, const char* model) {
  uint64_t v[4] = {};
  int k = -1;
  bool in_number = false;
  for (size_t i = std::string_view(model).find("; ") + 2; i < line.size(); ++i) {
    const char ch = line[i];
    const bool digit = ch >= '0' && ch <= '9';
    if (digit && !in_number && k < 3) ++k;
    in_number = digit || (in_number && ch == ',');
    if (digit) v[k] = v[k] * 10 + static_cast<uint64_t>(ch - '0');
  }
  return {v[0], v[1], v[2], v[3], 0};
}

constexpr uint64_t kShownMax = 1000000;  // the largest counter is shown modulo this

// Why figures a report prints at derivative count d could come from no counters at all, or "".
// `exact` where the largest counter shown is the counter itself: where no counter can have
// passed kShownMax, nor wrapped. Counters summing to d, `used` of them above 0, `at` of those
// at the largest, m: every other used one between 1 and m - 1.
std::string figures_problem(const shown_figures& s, uint64_t d, bool exact, bool pairs) {
  if (s.free_slots > kSlots) {
    return grouped(s.free_slots) + " free slots, more than the table's " + grouped(kSlots);
  }
  const uint64_t used = kSlots - s.free_slots;
  if (s.utilization != (used * 100) >> kHashSizeInBits) {
    return "a utilization of " + std::to_string(s.utilization) + "%, which its " +
           grouped(s.free_slots) + " free slots do not give";
  }
  if (!exact) return "";
  const uint64_t m = s.max, at = s.at_max;
  const std::string which = grouped(s.free_slots) + " free slots, a largest counter of " +
                            grouped(m) + " at " + grouped(at) + " slots";
  if (m == 0 || at == 0 || at > used) return which + ", which no counters give";
  const uint64_t least = at * m + (used - at), most = at * m + (used - at) * (m - 1);
  if (d < least || d > most) {
    return which + ", which no counters summing to its derivative count give";
  }
  if (pairs) {
    // Σ c(c - 1)/2 is at least Σ (c - 1), and at most with every other counter at m - 1.
    const pair_count low = d - used;
    const pair_count high = static_cast<pair_count>(at) * (m * (m - 1) / 2) +
                            static_cast<pair_count>(used - at) * ((m - 1) * (m - 2) / 2);
    char text[kPairTextSize];
    if (s.pairs < low || s.pairs > high) {
      return std::string(pair_text(s.pairs, true, text)) + " colliding pairs with " + which +
             ", which no counters give";
    }
  }
  return "";
}

// Why an earlier block's figures cannot come before a later one's, or "": free slots only
// fall, and a counter, and so the largest and the pairs, only rise.
std::string order_problem(const shown_figures& before, const shown_figures& now, bool exact,
                          bool pairs) {
  if (now.free_slots > before.free_slots) {
    return grouped(now.free_slots) + " free slots, more than the " + grouped(before.free_slots) +
           " of the block before it";
  }
  if (exact && now.max < before.max) {
    return "a largest counter of " + grouped(now.max) + ", below the " + grouped(before.max) +
           " of the block before it";
  }
  char a[kPairTextSize], b[kPairTextSize];
  if (exact && pairs && now.pairs < before.pairs) {
    return std::string(pair_text(now.pairs, true, a)) + " colliding pairs, fewer than the " +
           pair_text(before.pairs, true, b) + " of the block before it";
  }
  return "";
}

// Holds the saved output to the run and each block's figures to its derivative count and to
// the blocks before it; on success *head_size is the size of its settings and allocation lines
// and last_pairs[f] the figure of the last block's pairs line of table f, with --pairs. exact[f]:
// whether table f's largest counter is shown in full in every block (checkpoint_problem).
std::string output_problem(const checkpoint& c, const checkpoint_key& want,
                           const slot_table* tables, const bool* exact, int n, size_t* head_size,
                           pair_count* last_pairs) {
  lines out(c.output), now(want.settings_lines);
  std::string_view line, mine;
  for (int i = 1; now.next(&mine); ++i) {
    if (!out.next(&line) || !same_setting(line, mine, want)) {
      return "its output does not begin with this run's settings and allocation lines (line " +
             std::to_string(i) + " differs)";
    }
  }
  *head_size = out.at();
  tour_search first(nullptr);
  first.start(want.start.data(), static_cast<int32_t>(want.start.size()));
  if (!first.next()) return "it counted tours, and no tour begins at the run's start";
  const std::string block = first_tour_block(first.squares());
  if (std::string_view(c.output).substr(out.at(), block.size()) != block) {
    return "its output does not go on with the first-tour block of " + squares_named(want.start);
  }
  lines rest(std::string_view(c.output).substr(out.at() + block.size()));
  const uint64_t blocks = reports_within(c.tours);
  char model[kReportLineSize];
  std::vector<shown_figures> shown(static_cast<size_t>(n)), before(static_cast<size_t>(n));
  for (uint64_t m = 0; m < blocks; ++m) {
    const bool last = m + 1 == blocks;
    const std::string which =
        last ? "its last report block" : "its report block " + std::to_string(m + 1);
    for (int f = 0; f < n; ++f) {
      const slot_table& t = tables[f];
      format_report_line(model, name_of(f, want), report_count(m),
                         {t.free_slots, t.max_collisions, t.slots_at_max});
      if (!rest.next(&line)) {
        return "its output holds " + blocks_text(m) + (f == 0 ? "" : " and part of one") +
               ", not the " + std::to_string(blocks) + " of its " + grouped(c.tours) + " tours";
      }
      if (last ? line != model : !report_shape(line, model)) {
        if (last && report_shape(line, model)) {
          return "its last report block disagrees with the report figures saved for " +
                 std::string(name_of(f, want));
        }
        return which + " is not the report of derivative " + grouped(report_count(m)) +
               " (the line of " + name_of(f, want) + ")";
      }
      shown[f] = figures_of(line, model);
    }
    for (int f = 0; want.pairs && f < n; ++f) {
      if (!rest.next(&line) || !pairs_figure(line, name_of(f, want), &shown[f].pairs)) {
        return which + " lacks the pairs line of " + std::string(name_of(f, want));
      }
      if (last) last_pairs[f] = shown[f].pairs;
    }
    for (int f = 0; f < n; ++f) {
      std::string why = figures_problem(shown[f], report_count(m), exact[f], want.pairs);
      if (why.empty() && m > 0) why = order_problem(before[f], shown[f], exact[f], want.pairs);
      if (!why.empty()) return which + " shows for " + name_of(f, want) + " " + why;
    }
    before.swap(shown);
  }
  if (!rest.done()) {
    return "its output goes on past the " + blocks_text(blocks) + " of its " + grouped(c.tours) +
           " tours";
  }
  return "";
}

// Whether counters `now` are those of the saved report figures `was` after one derivative more:
// the last of the tour that holds the report moment, which comes after the report. It added one
// to a counter at some v, 0 <= v <= was's largest: where v was 0 one slot fewer is free; where v
// was the largest, the largest rises by one with one slot at it; where v was one below it, one
// slot more is at it; and the slot's pairs rose by v. With `pairs`, pairs_rise is now's pairs
// less the saved ones.
bool one_derivative_on(const slot_table& was, const table_count& now, bool pairs,
                       __int128 pairs_rise) {
  const uint64_t m = was.max_collisions, at = was.slots_at_max;
  struct step {
    bool possible;
    uint32_t free_slots;
    uint64_t max, at_max;
    uint64_t v_lo, v_hi;  // the counter's value before the derivative
  };
  const uint32_t f = was.free_slots;
  const step steps[] = {
      {f > 0, f - 1, m == 0 ? 1 : m,
       m == 0   ? 1
       : m == 1 ? at + 1
                : at,
       0, 0},
      {m > 0 && at > 0, f, m + 1, 1, m, m},
      {m > 1, f, m, at + 1, m - 1, m - 1},
      {m > 2, f, m, at, 1, m - 2},
  };
  for (const step& s : steps) {
    if (!s.possible || now.free_slots != s.free_slots || now.max != s.max ||
        now.at_max != s.at_max) {
      continue;
    }
    if (!pairs || (pairs_rise >= static_cast<__int128>(s.v_lo) &&
                   pairs_rise <= static_cast<__int128>(s.v_hi))) {
      return true;
    }
  }
  return false;
}

// Why the tables' counters are not those of the saved state, or "". Every derivative adds one
// to one counter of every table, so its counters sum to the derivatives counted, in full: a
// counter wraps only past 2^32, and then it passed the report before, which saw it at
// 2^32 - 2^26 or more, as the saved largest counter shows. exact[f] becomes whether the
// largest counter of table f is below what a report line shows in full, and none wrapped.
std::string counters_problem(const checkpoint& c, const checkpoint_key& want,
                             const slot_table* tables, const table_count* counts, int n,
                             bool* exact) {
  constexpr uint64_t kWrapped = (uint64_t{1} << 32) - kSlots;
  for (int f = 0; f < n; ++f) {
    const uint64_t sum = counts[f].sum;
    const bool wrapped = sum < c.derivatives && (c.derivatives - sum) % (uint64_t{1} << 32) == 0 &&
                         tables[f].max_collisions >= kWrapped;
    if (sum != c.derivatives && !wrapped) {
      return "the counters of the " + std::string(name_of(f, want)) + " table sum to " +
             grouped(sum) + ", not to its derivative count " + grouped(c.derivatives);
    }
    exact[f] = !wrapped && tables[f].max_collisions < kShownMax;
  }
  return "";
}

// Why the counters are not one derivative past the saved figures and the last pairs lines.
std::string recount_problem(const checkpoint& c, const checkpoint_key& want,
                            const slot_table* tables, const table_count* counts,
                            const pair_count* last_pairs, int n) {
  for (int f = 0; f < n; ++f) {
    const slot_table& t = tables[f];
    const table_count& now = counts[f];
    // Where a counter wrapped (counters_problem), the largest counter is no longer the largest
    // seen, nor the pairs the counters': the free slots alone are held to the counters.
    const bool wrapped = now.sum != c.derivatives;
    const bool pairs = want.pairs && !wrapped;
    const __int128 rise = pairs ? static_cast<__int128>(now.pairs) - last_pairs[f] : 0;
    const bool held = wrapped ? now.free_slots == t.free_slots || now.free_slots + 1 == t.free_slots
                              : one_derivative_on(t, now, pairs, rise);
    if (held) continue;
    char a[kPairTextSize], b[kPairTextSize];
    std::string why = "the counters of the " + std::string(name_of(f, want)) + " table (" +
                      grouped(now.free_slots) + " free slots, a largest counter of " +
                      grouped(now.max) + " at " + grouped(now.at_max) + " slots";
    if (pairs) why += std::string(", ") + pair_text(now.pairs, true, a) + " colliding pairs";
    why += ") are not one derivative past its saved report figures (" + grouped(t.free_slots) +
           ", " + grouped(t.max_collisions) + " at " + grouped(t.slots_at_max);
    if (pairs) why += std::string(", ") + pair_text(last_pairs[f], true, b);
    return why + ")";
  }
  return "";
}

}  // namespace

check_result check_checkpoint(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                              int n, std::string* reason) {
  return check_state(c, want, tables, nullptr, n, reason);
}

check_result check_state(checkpoint* c, const checkpoint_key& want, const slot_table* tables,
                         const table_count* counts, int n, std::string* reason) {
  if (const check_result r = check_key(*c, want, reason); r != check_result::same_run) return r;
  const auto fail = [&](const std::string& why) {
    *reason = why;
    return check_result::not_a_state;
  };
  if (c->table_count != static_cast<uint32_t>(n)) {
    return fail("it holds " + std::to_string(c->table_count) + " tables for its " +
                std::to_string(n) + " functions");
  }
  if (c->tours == 0 || c->tours % kToursPerReport != 0) {
    return fail("its tour count " + grouped(c->tours) +
                " is not that of a report moment, where saves come (a multiple of " +
                grouped(kToursPerReport) + ")");
  }
  if (want.target != 0 && c->tours >= want.target) {
    return fail("its tour count " + grouped(c->tours) + " is not below the run's target of " +
                grouped(want.target));
  }
  if (c->derivatives != c->tours * kTourDerivatives) {
    return fail("its derivative count " + grouped(c->derivatives) + " is not 64 for each of its " +
                grouped(c->tours) + " tours");
  }
  if (const std::string why = tour_problem(*c, want.start); !why.empty()) return fail(why);
  table_count counted[kMaxFunctions];
  if (counts == nullptr) {
    for (int f = 0; f < n; ++f) counted[f] = recount(tables[f], 0, kBuckets, want.pairs);
    counts = counted;
  }
  bool exact[kMaxFunctions] = {};
  if (const std::string why = counters_problem(*c, want, tables, counts, n, exact); !why.empty()) {
    return fail(why);
  }
  size_t head_size = 0;
  pair_count last_pairs[kMaxFunctions] = {};
  if (const std::string why = output_problem(*c, want, tables, exact, n, &head_size, last_pairs);
      !why.empty()) {
    return fail(why);
  }
  if (const std::string why = recount_problem(*c, want, tables, counts, last_pairs, n);
      !why.empty()) {
    return fail(why);
  }
  c->output.replace(0, head_size, want.settings_lines);
  return check_result::same_run;
}

}  // namespace hoppath
