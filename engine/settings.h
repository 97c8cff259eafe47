// What a fast run is, fixed before any of its threads starts and only read afterwards.
#ifndef HOPPATH_ENGINE_SETTINGS_H_
#define HOPPATH_ENGINE_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "collisions/hasher.h"
#include "engine/in_flight.h"
#include "report/moment.h"

namespace hoppath {

// The keys of a bucket that an interval's report gathers in one block, at most; a bucket with
// more is read from the sets.
constexpr uint32_t kGathered = 2048;

class saver;
struct engine_hooks;
struct table_set;
struct added_set;
class process_link;

constexpr uint64_t kNone = ~uint64_t{0};

struct run_settings {
  int threads = 1;   // the calling one included, and the link's where it lends (below)
  int32_t path[64];  // the path the run walks below, its start square last
  int32_t depth = 0;
  bool resuming = false;  // only the tours play finds after `after`
  int32_t after[64];
  uint64_t derivatives_before = 0;  // derivatives counted before this run
  uint64_t tours_before = 0;        // tours counted before this run
  uint64_t limit = kNone;           // tours this run counts at most (kNone: no target)
  uint64_t target = 0;              // the run's tour target, as a checkpoint records it
  uint64_t first_interval = 0;
  bool print_first = false;  // the first tour is this run's to print
  const tour_hasher* hasher = nullptr;
  table_set* tables = nullptr;       // the run's, whose counters the run's threads share
  const added_set* added = nullptr;  // the run's added functions
  int directs = 1;                   // direct tables: FNV1A_Vandrel and the added functions
  bool settle = false;
  std::function<void(uint64_t tours)> tick;
  saver* saves = nullptr;
  const engine_hooks* hooks = nullptr;
  // The link to the run's other processes (engine/link.h), a solo_link in one process; never
  // nullptr once the run is set up.
  process_link* link = nullptr;
  // The intervals hashed at once (engine/in_flight.h).
  intervals_in_flight flight;
  // Across processes, the worker with which the link's thread hashes between its polls, or -1;
  // it is the last of `threads`, and no other thread is started for it.
  int lender = -1;

  // Sizes, fitted to the memory budget of the engine's buffers, to the machine and to any
  // limit on the address space.
  size_t budget = 0;
  size_t most_chunks = 0;    // chunks of walked tours at most
  size_t buffer_chunks = 0;  // chunks of walked tours waiting to be hashed, at most
  uint32_t room = 0, key_room = 0;
  size_t cache_budget = 0;
  int reserve_chunks = 0;
  bool gather = true;
  bool key_bits = true;       // gathered as bitmaps where the processor has a kernel for them
  uint32_t gather_limit = 0;  // kGathered, or a test's smaller room

  // The derivatives interval m holds, from where this run starts.
  uint64_t needed(uint64_t m) const {
    return m == first_interval ? report_count(m) - derivatives_before : kSlots;
  }

  // The last interval whose report comes within `tours` tours of this run, or kNone.
  uint64_t last_report(uint64_t tours) const {
    const uint64_t end = derivatives_before + kTourDerivatives * tours;
    const uint64_t m = interval_of(end + 1);  // the interval after the last one complete
    return m == first_interval ? kNone : m - 1;
  }

  // The interval of the first derivative of the run's tour `number` (from 0).
  uint64_t interval_in(uint64_t number) const {
    return interval_of(derivatives_before + kTourDerivatives * number + 1);
  }
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_SETTINGS_H_
