// The program: arguments, settings lines, start-up order, the search and the exit status.
#ifndef HOPPATH_DRIVER_RUN_H_
#define HOPPATH_DRIVER_RUN_H_

#include <cstdint>
#include <string>

namespace hoppath {

struct checkpoint;
struct checkpoint_key;
struct play_state;
struct slot_table;
struct table_set;
struct tally;
class out_writer;
class saver;
enum class load_result;

// How a program fills its slot tables. Every engine prints the same bytes; they differ in how
// the work is done. One object serves one run: run() calls allocate for each table, then
// start, then search or resume, each once, on the thread that called run().
class engine {
 public:
  virtual ~engine() = default;
  // Obtains one zeroed slot table; false when refused (see collisions/slot_table.h).
  virtual bool allocate(slot_table& table) = 0;
  // Runs once the tables exist, before the search, with the run's
  // search state and tally as the search will find them.
  virtual void start(const play_state&, const tally&) {}
  // Walks every tour from the start square on the run's search state s, counts its
  // derivatives in t and reports at each report moment. Returns true when the tour target was
  // met and false when the tree was exhausted.
  virtual bool search(play_state& s, tally& t, int32_t start) = 0;
  // Whether the engine takes checkpoints, and so resumes from them.
  virtual bool resumes() const { return false; }
  // As search, for the tours after `last` only (64 squares), s, t and the tables being those
  // of a run that counted up to and including it. Called only where resumes() says so.
  virtual bool resume(play_state& s, tally& t, int32_t start, const int32_t* last);
  // Whether `--memory SIZE` is taken: the budget of the engine's buffers beside the tables,
  // set before start.
  virtual bool budgeted() const { return false; }
  virtual void set_budget(uint64_t) {}
};

// Where a program keeps the checkpoints of --checkpoint FILE: hoppath's in one file, those of a
// run across processes in a file per process and one that ties them together. The steps come
// in this order, each at most once; a step that ends the run ends it on every process.
class checkpoint_keeper {
 public:
  virtual ~checkpoint_keeper() = default;
  // Before anything is printed: takes FILE for this run alone and makes sure a save can be
  // written there. Returns 0, or the status to end with and the line (with no program name)
  // that says why.
  virtual int open(const std::string& file, std::string* line) = 0;
  // Saves the run's tables from now on, bound to key, at most every `every` seconds past the
  // first; records the run's standard output, `out`, from here until the run ends.
  virtual saver* start(const checkpoint_key& key, uint64_t every, const table_set& tables,
                       out_writer& out) = 0;
  // Once the tables are there and before anything is counted: where a save exists, loads its
  // state into c (its output the run's so far) and the tables, or says why it is refused.
  virtual load_result load(const checkpoint_key& key, table_set& tables, checkpoint* c,
                           std::string* reason) = 0;
  // The run's output is out whole: removes what was saved, which holds nothing more.
  virtual void end() = 0;
};

// Where the programs that run these steps differ.
struct program {
  const char* name;       // in front of every line the run writes to stderr
  std::string (*help)();  // the short help for --help, -h and --version
  int stopped_status;     // the exit status of a run that met its tour target
  // Where `--threads T` goes (1 to 64; left as it is when not given); nullptr: the program
  // takes no --threads.
  int* threads;
  // Where its checkpoints go; nullptr: in one file, as hoppath keeps them.
  checkpoint_keeper* keeper = nullptr;
};

// hoppath's: its name and help, status 1 for a run that met its target, and no --threads.
extern const program hoppath_program;

// Returns the exit status. Prints everything through the stdout writer it makes and hands down.
// `below`, if given, holds a path the search starts below, as the tests lay one down: the start
// square is then a knight's move from its last square.
int run(int argc, char** argv, engine& e, const program& p = hoppath_program,
        const play_state* below = nullptr);

}  // namespace hoppath

#endif  // HOPPATH_DRIVER_RUN_H_
