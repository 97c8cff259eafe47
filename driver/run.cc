#include "driver/run.h"

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/out.h"
#include "base/thread.h"
#include "checkpoint/format.h"
#include "checkpoint/identity.h"
#include "checkpoint/load.h"
#include "checkpoint/lock.h"
#include "checkpoint/save.h"
#include "collisions/scan.h"
#include "collisions/slot_table.h"
#include "driver/checkpoint_open.h"
#include "driver/command.h"
#include "driver/count_note.h"
#include "driver/help.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/square_note.h"
#include "driver/status.h"
#include "driver/stop_note.h"
#include "engine/checkpoints.h"
#include "engine/parallel.h"
#include "engine/tally.h"
#include "hashing/added.h"
#include "hashing/crc32_slice8.h"
#include "report/grouped.h"
#include "report/line.h"
#include "report/names.h"
#include "search/play.h"

namespace hoppath {

namespace {

void print_settings(out_writer& out, uint64_t tours_target, bool pairs, const added_set& added) {
  out.print(
      "Hoppath_z8ozir_Vandrel, subrevision D (Selmar+), written by the Hoppath authors, "
      "from the Hoppath source repository\n");
  out.print(
      "Purpose: to compare FNV1A_Vandrel and CRC32 by giving the highest number of collisions "
      "i.e. the deepest nest/layer, the-lesser-the-better.\n");
  out.print(
      "Note: In this subrevision a KT is transformed to lowercase at each position ONCE i.e. all "
      "the 64 combinations.\n");
  out.print(
      "      thus excluding the original KT we can hash 1+ trillion 1Kb UNIQUE chunks by having "
      "only 16 billion KTs.\n");
  out.print("Polynomials used:\n");
  out.print("CRC32C1_8slice: 0x82F63B78 \n");
  out.print("CRC32C2_8slice: 0x8F6E37A0 \n");
  out.print("CRC32K1_8slice: 0xBA0DC66B \n");
  out.print("CRC32K2_8slice: 0x90022004 \n");
  for (int a = 0; a < added.count; ++a) {
    out.print("Added hash: %s = %s\n", added[a].name.c_str(), added[a].source.c_str());
  }
  char buf[kGroupedSize];
  out.print("KT to be hashed = %s\n", grouped_trimmed(tours_target, buf));
  out.print("HashSizeInBits = %s\n", grouped_trimmed(kHashSizeInBits, buf));
  out.print("ReportAtEvery = %s\n", grouped_trimmed(kSlotMask, buf));
  if (pairs)
    out.print("Also reported: %s, the pairs of derivatives that share a slot\n", kPairsField);
}

// The allocation line, the table, and "OK" or the refusal.
bool allocate(out_writer& out, slot_table& t, engine& e) {
  out.print("Allocating HASH memory %luMB ... ", static_cast<unsigned long>(kTableBytes >> 20));
  if (!e.allocate(t)) {
    out.print("\nHoppath_z8ozir_Vandrel: Needed memory allocation denied!\n\n");
    return false;
  }
  out.print("OK\n");
  return true;
}

// What stdout's refusal does not say, for whoever reads stderr or a script's log: which table,
// how large, and why it was most likely refused.
std::string refused_table(int f, int tables, const added_set& added) {
  char bytes[kGroupedSize], mib[kGroupedSize];
  const char* name = table_name(added, f);
  std::string line = "table " + std::to_string(f + 1) + " of " + std::to_string(tables) + " (" +
                     name + ", " + grouped_trimmed(kTableBytes, bytes) +
                     " bytes) refused; likely cause: ";
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return line + "the address space is limited to " + grouped_trimmed(limit.rlim_cur >> 20, mib) +
           " MiB (ulimit -v)";
  }
  return line + "too little memory free (no limit on the address space is set here)";
}

// Lines on stderr in the program's name. An argument may hold terminal controls: they are
// shown as '?'.
struct teller {
  const char* program;

  void operator()(std::string line) const {
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    std::fflush(stderr);
  }
  // The refusal of an option: one line on stderr, nothing on stdout.
  int refuse(const std::string& why) const {
    (*this)(why);
    return kBadOptionStatus;
  }
  int complain(int status, const std::string& line) const {
    (*this)(line);
    return status;
  }
};

// hoppath's checkpoint: one file, saved while the run goes on (engine/checkpoints.h).
class one_file : public checkpoint_keeper {
 public:
  int open(const std::string& file, std::string* line) override {
    file_ = file;
    return open_checkpoint(file, file, file, -1, nullptr, line);
  }
  saver* start(const checkpoint_key& key, uint64_t every, const table_set& tables,
               out_writer& out) override {
    checkpoints& c = saves_.emplace(file_, key, every, tables, out);
    c.on_kept(stop_note_kept);
    return &c;
  }
  load_result load(const checkpoint_key& key, table_set& tables, checkpoint* c,
                   std::string* reason) override {
    return load_checkpoint(file_, key, c, tables.table, tables.in_use, reason);
  }
  void end() override { saves_->end(); }

 private:
  std::string file_;
  std::optional<checkpoints> saves_;
};

// Where a checkpoint exists, loads it once the tables are there: its output, which begins
// with the settings and allocation lines this run has just held back, goes out in their place.
// Returns 0, or the status to end with.
int resume_from(const teller& tell, checkpoint_keeper& keeper, const std::string& path,
                checkpoint_key key, checkpoint& c, bool& found, play_state& search,
                tally& counted) {
  out_writer& out = *counted.out;
  std::string reason;
  std::string held = out.take();
  out.hold(false);
  key.settings_lines = held;
  const load_result r = keeper.load(key, *counted.tables, &c, &reason);
  found = r == load_result::loaded;
  if (r == load_result::refused) {
    return tell.complain(kRefusedCheckpointStatus, "checkpoint " + path + " refused: " + reason);
  }
  if (found) {
    // This run's settings lines, then what the run printed after them.
    held = std::move(c.output);
    search.tours = c.tours;
    counted.derivatives = c.derivatives;
    counted.first_tour_done = true;
    stop_note_kept(c.tours);
    stop_note_counted(c.tours);
    tell("going on from checkpoint " + path + ", which holds " +
         stop_note_place(c.tours, search.tours_target));
  }
  out.write(held.data(), held.size());
  out.flush();
  return 0;
}

}  // namespace

bool engine::resume(play_state&, tally&, int32_t, const int32_t*) {
  std::abort();  // run() resumes only an engine that resumes()
}

int run(int argc, char** argv, engine& e, const program& p, const play_state* below) {
  const teller tell{p.name};
  out_writer out(kWriteFailedStatus);
  const command c =
      parse_command(argc, argv, {p.name, p.threads != nullptr, e.resumes(), e.budgeted()});
  if (!c.note.empty()) tell(c.note);
  if (c.refused != 0) return tell.complain(c.refused, c.refusal);
  const options& o = c.opts;
  if (p.threads != nullptr && o.threads != 0) *p.threads = o.threads;
  progress_set({p.name, o.progress_given, o.progress});
  if (c.what == command::action::list_hashes) {
    print_hash_list(out);
    return kListStatus;
  }
  const bool saving = !o.checkpoint.empty();
  checkpoint_key key;
  // The run's state, handed to the engine.
  added_set added;
  if (const std::string error = add_hash_functions(o, added, saving ? &key.functions : nullptr);
      !error.empty()) {
    return tell.refuse(error);
  }
  table_set tables;
  // The tables go with the run: every thread that touches them has ended by the time it
  // returns, and hoppath's keeper, declared below, goes before them.
  struct release_at_end {
    table_set& t;
    ~release_at_end() {
      for (slot_table& table : t.table) release_slot_table(table);
    }
  } release{tables};
  tables.in_use = kFunctions + added.count;
  tables.count_pairs = o.pairs;
  if (o.memory != 0) {
    // What the rooms and caches of every thread take, which the tables' number sets, and a few
    // chunks for each.
    const int threads = p.threads != nullptr && *p.threads != 0 ? *p.threads : available_cpus();
    const uint64_t need = memory_needed(threads, tables.in_use);
    if (o.memory < need) {
      return tell.refuse("--memory " + o.memory_text + " is below what a run on " +
                         std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                         " needs: " + std::to_string((need + (1 << 20) - 1) >> 20) + "M at least");
    }
    e.set_budget(o.memory);
  }
  if (c.what == command::action::usage) {
    out.print("Hoppath.exe, revision 8raza, Vandrel, subrevision D (Selmar+).\n");
    out.print("Example: D:\\>Hoppath a8 100000000\n");
    out.print("Note: In above example it lists first 100 million Hoppaths starting from A8.\n");
    out.flush();
    if (c.help) std::fputs(p.help().c_str(), stderr);
    return kUsageStatus;
  }
  const int32_t start = c.square.number;
  if (c.what == command::action::bad_square) {
    out.print("Hoppath: Incorrect board position!\n");
    out.flush();
    tell(square_note(c.square));
    return kBadSquareStatus;
  }
  if (const std::string note = square_note(c.square); !note.empty()) tell(note);
  play_state search;
  tally counted;
  counted.tables = &tables;
  counted.added = &added;
  counted.out = &out;
  if (below != nullptr) set_path(search, below->moves, below->k);
  search.tours_target = c.count.tours_target;
  if (const std::string note = count_note(c.count); !note.empty()) tell(note);
  // A checkpoint is bound to what the arguments mean: where the search starts (below a path
  // laid down before it, if any), the target and the pairs; the functions are in key already.
  key.start.assign(search.moves, search.moves + search.k);
  key.start.push_back(start);
  key.target = search.tours_target;
  key.pairs = o.pairs;
  // Registered before the checkpoint's lock and the progress line, so that on a signal their
  // cleanup comes first and the line last. hoppath-mpi's rank 0 has a line of its own for the
  // signal mpirun ends a job with (mpi/program.cc).
  if (p.keeper == nullptr) stop_note_start(p.name, o.checkpoint, search.tours_target);
  // Whatever way the run ends from here, the lock file goes with it (the lock itself goes
  // with the process).
  struct unlock_at_end {
    ~unlock_at_end() { unlock_checkpoint(); }
  } unlock;
  one_file own;  // gone before the lock file
  // A keeper records standard output from its start; the recording ends with the run, before
  // the keeper and the writer go.
  struct stop_recording {
    out_writer& out;
    ~stop_recording() { out.record(nullptr); }
  } recording{out};
  checkpoint_keeper& keeper = p.keeper != nullptr ? *p.keeper : own;
  if (saving) {
    std::string line;
    if (const int status = keeper.open(o.checkpoint, &line); status != 0) {
      return tell.complain(status, line);
    }
    key.program = program_identity();
    counted.saves = keeper.start(key, o.every, tables, out);
    out.hold(true);
  }
  print_settings(out, search.tours_target, tables.count_pairs, added);
  out.flush();
  for (int f = 0; f < tables.in_use; ++f) {
    if (!allocate(out, tables[f], e)) {
      out.hold(false);
      const std::string held = out.take();
      out.write(held.data(), held.size());
      out.flush();
      // After stdout's refusal is out: a stdout that cannot take it ends the run with its own
      // one line instead.
      tell(refused_table(f, tables.in_use, added));
      return kNoMemoryStatus;
    }
  }
  out.flush();
  checkpoint saved;
  bool resumed = false;
  if (saving) {
    const int status =
        resume_from(tell, keeper, o.checkpoint, key, saved, resumed, search, counted);
    if (status != 0) return status;
    // Saved at the tour that ended the run: all of it is printed.
    if (resumed && search.tours == search.tours_target) {
      keeper.end();
      return p.stopped_status;
    }
  }
  e.start(search, counted);
  const bool stopped = resumed ? e.resume(search, counted, start, saved.last_tour)
                               : e.search(search, counted, start);
  if (!stopped) {
    out.print("\n");
    out.print("Total recursions(jumps i.e. knight's moves): %" PRId64 "\n",
              static_cast<int64_t>(search.jumps));
    out.print("Total solutions(tours): %" PRId64 "\n", static_cast<int64_t>(search.tours));
  }
  out.flush();
  // The output is whole: the checkpoint has served.
  if (saving) keeper.end();
  return stopped ? p.stopped_status : kExhaustedStatus;
}

}  // namespace hoppath
