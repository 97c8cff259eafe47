// hoppath-analyze: reads hoppath's standard output and holds every report
// block against an ideal random function.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyze/assess.h"
#include "analyze/reader.h"
#include "analyze/svg.h"
#include "analyze/table.h"

namespace {

constexpr const char* kProgram = "hoppath-analyze";

struct Options {
  std::string input = "-";
  bool csv = false;
  std::string svg;
};

int Run(const Options& opt) {
  const bool from_stdin = opt.input == "-";
  const std::string name = from_stdin ? "<stdin>" : opt.input;
  FILE* in = from_stdin ? stdin : std::fopen(opt.input.c_str(), "r");
  if (in == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, name.c_str(), std::strerror(errno));
    return 1;
  }
  // Opened before reading, so that a bad path fails now and not after a
  // long live run.
  FILE* svg = nullptr;
  if (!opt.svg.empty() && (svg = std::fopen(opt.svg.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, opt.svg.c_str(),
                 std::strerror(errno));
    return 1;
  }

  analyze::Reader reader([&name](uint64_t line, const std::string& what) {
    std::fprintf(stderr, "%s: %s:%llu: %s\n", kProgram, name.c_str(),
                 static_cast<unsigned long long>(line), what.c_str());
  });
  if (opt.csv) std::fputs(analyze::CsvHeader().c_str(), stdout);
  std::vector<analyze::Sample> samples;
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&buf, &cap, in)) >= 0) {
    std::string_view line(buf, static_cast<size_t>(len));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    analyze::Block block;
    if (!reader.Feed(line, &block)) continue;
    const analyze::Assessments a = analyze::AssessBlock(block, analyze::kSlots);
    const std::string text =
        opt.csv ? analyze::CsvRows(block, a) : analyze::Table(block, a, analyze::kSlots);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    analyze::Sample s{block.reports[0].derivatives, {}};
    for (int f = 0; f < analyze::kFunctions; ++f) s.z_free[f] = a[f].z_free;
    samples.push_back(s);
  }
  std::free(buf);
  reader.Finish();
  if (!from_stdin) std::fclose(in);

  if (!opt.csv) {
    std::printf("blocks: %llu complete, %llu cut short; lines skipped: %llu\n",
                static_cast<unsigned long long>(reader.complete()),
                static_cast<unsigned long long>(reader.cut_short()),
                static_cast<unsigned long long>(reader.skipped()));
  }
  int status = 0;
  if (svg != nullptr) {
    const std::string doc = analyze::Svg(samples);
    if (std::fputs(doc.c_str(), svg) < 0 || std::fclose(svg) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", kProgram, opt.svg.c_str());
      status = 1;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write standard output\n", kProgram);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Holds each report block of hoppath's output against an ideal random function.",
               kProgram);
  Options opt;
  app.add_option("FILE", opt.input, "hoppath output to read (default, or -: standard input)");
  app.add_flag("--csv", opt.csv, "print CSV rows instead of tables");
  app.add_option("--svg", opt.svg, "also write a plot of z_free against derivatives to FILE")
      ->type_name("FILE");
  app.set_version_flag("--version", std::string(kProgram) + " " + HOPPATH_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version land here too, with status 0.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return Run(opt);
}
