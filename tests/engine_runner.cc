// The program with a chosen engine, for the tests that hold the engines to one another:
//   engine_runner [--path SQUARES] [--derivatives N] [--tours] [--rooms R K] [--slow T US]
//                 [--alone TOURS] [--units SQUARES] [--chunks N] [--took-part]
//                 ENGINE SQUARE COUNT
// ENGINE is "literal", "model", or the fast engine's number of threads. "model" counts as
// plainly as the literal engine, with each tour's slots from the fast hashes (held to the
// literal ones tour by tour elsewhere) instead of 320 full hashes, so that runs with several
// reports take seconds. --path starts the search below a path already taken (square names
// run together, "a8c7e8"), so that SQUARE must be a knight's move from its last square;
// --derivatives starts the derivative count at N instead of 0; --tours writes each tour the
// fast engine counts to stderr, one text a line, in the order counted; --rooms gives the fast
// engine rooms of about R offsets and K keys a bucket; --slow makes its thread T sleep US
// microseconds before each piece of work; --alone lets runs of more than TOURS tours take
// every thread given (instead of 1,024); --units cuts units of SQUARES squares (-1: a depth
// drawn at random for each unit); --chunks holds the walked tours in N chunks at most (of 32
// tours); --took-part writes "took part: N" to stderr at the end, the
// threads that did a piece of work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collisions/slot_table.h"
#include "driver/args.h"
#include "driver/engines.h"
#include "driver/run.h"
#include "engine/fast.h"
#include "engine/parallel.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "engine/testing.h"
#include "report/moment.h"
#include "search/play.h"
#include "tour/tour.h"

namespace {

void print_tour(const int32_t* squares) {
  char text[hoppath::kTextSize + 1];
  hoppath::build_tour_text(squares, text);
  std::fprintf(stderr, "%s\n", text);
}

void model_tour(hoppath::play_state& s, void* counted) {
  hoppath::tally& t = *static_cast<hoppath::tally*>(counted);
  if (!t.first_tour_done) hoppath::print_first_tour(t, s.moves);
  uint32_t slots[hoppath::kMaxFunctions][64];
  hoppath::tour_slots(*t.added, s.moves, slots);
  for (int i = 0; i < hoppath::kTourSquares; ++i) {
    ++t.derivatives;
    hoppath::table_set& tables = *t.tables;
    for (int f = 0; f < tables.in_use; ++f) ++tables[f].slots[slots[f][i]];
    if (hoppath::report_due(t.derivatives)) {
      hoppath::report_collisions(t);
    }
  }
}

class model_engine final : public hoppath::engine {
 public:
  bool allocate(hoppath::slot_table& table) override { return hoppath::allocate_slot_table(table); }
  bool search(hoppath::play_state& s, hoppath::tally& t, int32_t start) override {
    hoppath::tour_slots_init();
    s.on_tour = model_tour;
    s.context = &t;
    return hoppath::play(s, start);
  }
  bool budgeted() const override { return true; }  // takes hoppath's arguments, as literal
};

// The engine chosen, with the count from --derivatives; run() lays down --path.
class counted_from final : public hoppath::engine {
 public:
  counted_from(hoppath::engine& chosen, uint64_t first) : chosen_(chosen), first_(first) {}
  bool allocate(hoppath::slot_table& table) override { return chosen_.allocate(table); }
  void start(const hoppath::play_state& s, const hoppath::tally& t) override {
    chosen_.start(s, t);
  }
  bool search(hoppath::play_state& s, hoppath::tally& t, int32_t start) override {
    t.derivatives = first_;  // a resumed run's count is its checkpoint's
    return chosen_.search(s, t, start);
  }
  bool resumes() const override { return chosen_.resumes(); }
  bool resume(hoppath::play_state& s, hoppath::tally& t, int32_t start,
              const int32_t* last) override {
    return chosen_.resume(s, t, start, last);
  }
  bool budgeted() const override { return chosen_.budgeted(); }
  void set_budget(uint64_t bytes) override { chosen_.set_budget(bytes); }

 private:
  hoppath::engine& chosen_;
  const uint64_t first_;
};

std::vector<int32_t> path;
uint64_t first = 0;

}  // namespace

int main(int argc, char** argv) {
  static hoppath::engine_hooks hooks;
  bool took_part = false;
  int a = 1;
  for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; ++a) {
    if (std::strcmp(argv[a], "--tours") == 0) {
      hooks.observe = print_tour;
    } else if (std::strcmp(argv[a], "--path") == 0 && a + 1 < argc) {
      const std::string p = argv[++a];
      for (size_t i = 0; i + 1 < p.size(); i += 2) {
        path.push_back(hoppath::parse_square(p.substr(i, 2).c_str()));
      }
    } else if (std::strcmp(argv[a], "--derivatives") == 0 && a + 1 < argc) {
      first = std::strtoull(argv[++a], nullptr, 10);
    } else if (std::strcmp(argv[a], "--rooms") == 0 && a + 2 < argc) {
      hooks.room = static_cast<uint32_t>(std::atoi(argv[a + 1]));
      hooks.key_room = static_cast<uint32_t>(std::atoi(argv[a + 2]));
      a += 2;
    } else if (std::strcmp(argv[a], "--slow") == 0 && a + 2 < argc) {
      hooks.slow_thread = std::atoi(argv[a + 1]);
      hooks.slow_micros = static_cast<unsigned>(std::atoi(argv[a + 2]));
      a += 2;
    } else if (std::strcmp(argv[a], "--alone") == 0 && a + 1 < argc) {
      hooks.alone_tours = std::strtoull(argv[++a], nullptr, 10);
    } else if (std::strcmp(argv[a], "--units") == 0 && a + 1 < argc) {
      hooks.unit_squares = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--chunks") == 0 && a + 1 < argc) {
      hooks.chunks = std::strtoull(argv[++a], nullptr, 10);
    } else if (std::strcmp(argv[a], "--took-part") == 0) {
      took_part = true;
    } else {
      return 2;
    }
  }
  if (a >= argc) return 2;
  static hoppath::literal_engine literal;
  static model_engine model;
  static hoppath::fast_engine fast(std::atoi(argv[a]), &hooks);
  hoppath::engine& chosen =
      std::strcmp(argv[a], "literal") == 0 ? static_cast<hoppath::engine&>(literal)
      : std::strcmp(argv[a], "model") == 0 ? static_cast<hoppath::engine&>(model)
                                           : fast;
  counted_from e(chosen, first);
  hoppath::play_state below;
  hoppath::set_path(below, path.data(), static_cast<int32_t>(path.size()));
  argv[a] = argv[0];
  const int status = hoppath::run(argc - a, argv + a, e, hoppath::hoppath_program, &below);
  if (took_part) std::fprintf(stderr, "took part: %d\n", hooks.took_part.load());
  if (hooks.chunks != 0) {
    std::fprintf(stderr, "chunks made: %zu\nunits streamed: %llu\n", hooks.made.load(),
                 static_cast<unsigned long long>(hooks.streamed.load()));
  }
  std::fflush(stderr);
  std::_Exit(status);  // as hoppath does: threads of a run that met its target stay where they are
}
