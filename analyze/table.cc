#include "analyze/table.h"

#include "analyze/format.h"

namespace analyze {

namespace {

std::string Count(uint64_t v) {
  return Grouped(static_cast<double>(v), 0);
}

}  // namespace

std::string Table(const Block& block, const Assessments& a, uint64_t slots) {
  const uint64_t n = block.reports[0].derivatives;
  std::string out = Printf("KT_derivatives = %s (%.3f keys a slot), block at line %llu\n",
                           Count(n).c_str(), static_cast<double>(n) / static_cast<double>(slots),
                           static_cast<unsigned long long>(block.first_line));
  out += Printf("%-14s %5s %11s %12s %10s %12s %14s %9s %8s  %s\n", "function", "max", "at max",
                "ideal at max", "p(max>=)", "free", "ideal free", "sd", "z", "verdict");
  for (int f = 0; f < kFunctions; ++f) {
    const Report& r = block.reports[f];
    const Assessment& s = a[f];
    out += Printf("%-14s %5llu %11s %12.3g %10.3g %12s %14s %9s %+8.2f  %s\n", kFunctionNames[f],
                  static_cast<unsigned long long>(r.max), Count(r.slots_at_max).c_str(),
                  s.expected_at_max, s.p_max_at_least, Count(r.free).c_str(),
                  Grouped(s.expected_free, 1).c_str(), Grouped(s.sd_free, 1).c_str(), s.z_free,
                  VerdictText(s.verdict));
  }
  out += "ranking, closest to random first:";
  const auto order = Rank(a);
  for (int i = 0; i < kFunctions; ++i) out += Printf(" %d. %s", i + 1, kFunctionNames[order[i]]);
  return out + "\n\n";
}

std::string CsvHeader() {
  return "derivatives,function,max,slots_at_max,free,expected_free,sd_free,z_free,"
         "p_max_at_least,expected_at_max,verdict\n";
}

std::string CsvRows(const Block& block, const Assessments& a) {
  std::string out;
  for (int f = 0; f < kFunctions; ++f) {
    const Report& r = block.reports[f];
    const Assessment& s = a[f];
    out += Printf("%llu,%s,%llu,%llu,%llu,%.3f,%.3f,%.4f,%.6e,%.6e,%s\n",
                  static_cast<unsigned long long>(r.derivatives), kFunctionNames[f],
                  static_cast<unsigned long long>(r.max),
                  static_cast<unsigned long long>(r.slots_at_max),
                  static_cast<unsigned long long>(r.free), s.expected_free, s.sd_free, s.z_free,
                  s.p_max_at_least, s.expected_at_max, VerdictText(s.verdict));
  }
  return out;
}

}  // namespace analyze
