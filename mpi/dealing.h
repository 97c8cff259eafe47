// The dealing across ranks.
//
// Rank 0 alone cuts the tree, with the splitter and its adaptive depth as in one process
// (split_source), and numbers the units in the order cut, which is play's. Its own threads
// take their units straight from it (central_dealer::source); another rank's come to it as records,
// asked for ahead of need (remote_source). Each rank's units are so in play's order, and its
// dealer numbers them in the same order as rank 0 did.
//
// A unit's first tour is the sum of the tours of every unit before it: each rank tells rank 0
// the tours of a unit once it is walked, and rank 0, once every earlier unit is walked, sends
// the unit's rank its first tour with the frontier, the tours of every unit placed so far. At
// each report moment the frontier passes, at the target and at the end (every unit placed, the
// splitter dry), rank 0 sends every rank the frontier, so that each knows when its share of an
// interval is complete and when the run is over.
//
// A rank hashes the tours it walks, and may hash no further than the intervals in flight past
// the one every rank has reported (engine/in_flight.h): a rank that walked more of an interval
// than the others holds them all back at its report. Neighbouring units hold like numbers of tours,
// a few or thousands each over long stretches, far from what the splitter expects of them. So units
// are dealt in turn, each cut to the next rank in rank order that wants one (rank 0 whenever its
// threads do, another rank for as many as it asked for) and has been dealt fewer than kLeadUnits
// more than the rank dealt fewest: every rank walks its part of each stretch, and the ranks go on
// together, as fast as the slowest. The lead is about what another rank holds dealt ahead of
// its threads: rank 0's threads take their units as they walk them, with none queued, and
// with a lead of 16 the others could walk only as far past rank 0's walk, and waited for
// units whenever its threads were at a report.
#ifndef HOPPATH_MPI_DEALING_H_
#define HOPPATH_MPI_DEALING_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "engine/dealer.h"
#include "engine/link.h"
#include "engine/settings.h"

namespace hoppath {

// Rank 0's: the splitter, every unit not yet placed, and the sum of the tours before them.
class central_dealer {
 public:
  explicit central_dealer(int ranks);

  // The parts of rank 0's run.
  void bind(const link_parts& parts) HOPPATH_EXCLUDES(mu_);

  // Rank 0's own units.
  unit_source& source() { return own_; }

  // Rank r asks for `want` more units, dealt in turn with the other ranks'.
  void deal(int r, uint32_t want) HOPPATH_EXCLUDES(mu_);

  // Rank r walked its unit `id`, which held `tours` tours; false if r holds no such unit
  // unwalked.
  bool walked(int r, uint64_t id, uint64_t tours) HOPPATH_EXCLUDES(mu_);
  // Rank 0 walked its unit `number`.
  void walked_here(uint64_t number, uint64_t tours) HOPPATH_EXCLUDES(mu_);

  // For the link's thread: the records for other ranks made since, in the order made (units,
  // places and frontiers, which a rank takes only in order), into `out`; false if none.
  bool collect(shipment& out) HOPPATH_EXCLUDES(mu_);

 private:
  class own_source : public unit_source {
   public:
    explicit own_source(central_dealer& central) : central_(central) {}
    bool next(int32_t* path, int32_t* n, bool* resumed) override;
    void learn(int32_t, uint64_t) override {}  // rank 0 learns every rank's units as placed
    uint64_t expected() const override {
      return central_.expected_.load(std::memory_order_relaxed);
    }
    bool ended() const override { return central_.final_now_.load(std::memory_order_acquire); }

   private:
    central_dealer& central_;
  };

  struct cut_unit {
    int rank;
    int32_t depth;
    bool walked;
    uint64_t tours;  // once walked
  };

  // A unit cut for rank 0, not yet taken by its threads.
  struct own_unit {
    int32_t depth;
    bool resumed;
    int32_t path[64];
  };

  bool cut(int rank) HOPPATH_REQUIRES(mu_);
  int turn() HOPPATH_REQUIRES(mu_);
  uint32_t deal_some(uint32_t most) HOPPATH_REQUIRES(mu_);
  void place() HOPPATH_REQUIRES(mu_);
  void end_if_done() HOPPATH_REQUIRES(mu_);
  void record(uint64_t id, uint64_t tours) HOPPATH_REQUIRES(mu_);
  void after() HOPPATH_EXCLUDES(mu_);

  const run_settings* settings_ = nullptr;  // set before any thread starts
  const int ranks_;
  own_source own_;
  mutex mu_;
  std::unique_ptr<split_source> split_ HOPPATH_GUARDED_BY(mu_);
  std::unique_ptr<link_parts> parts_;                   // set before any thread starts
  std::deque<cut_unit> units_ HOPPATH_GUARDED_BY(mu_);  // from unit head_ on
  uint64_t head_ HOPPATH_GUARDED_BY(mu_) = 0;
  uint64_t before_ HOPPATH_GUARDED_BY(mu_) = 0;           // tours of the units before head_
  std::deque<uint64_t> own_ids_ HOPPATH_GUARDED_BY(mu_);  // of rank 0's units from own_base_
  uint64_t own_base_ HOPPATH_GUARDED_BY(mu_) = 0;
  uint64_t own_placed_ HOPPATH_GUARDED_BY(mu_) = 0;
  bool dry_ HOPPATH_GUARDED_BY(mu_) = false;
  bool final_ HOPPATH_GUARDED_BY(mu_) = false;
  uint64_t frontier_sent_ HOPPATH_GUARDED_BY(mu_) = 0;  // the frontier every rank was last sent
  std::deque<own_unit> own_units_ HOPPATH_GUARDED_BY(mu_);
  std::vector<uint32_t> asked_ HOPPATH_GUARDED_BY(mu_);     // units each rank waits for
  int turn_ HOPPATH_GUARDED_BY(mu_) = 0;                    // the rank dealt the last unit
  std::vector<uint64_t> units_of_ HOPPATH_GUARDED_BY(mu_);  // units dealt to each rank
  shipment unsent_ HOPPATH_GUARDED_BY(mu_);                 // records not yet collected
  std::atomic<uint64_t> expected_{1};
  std::atomic<bool> final_now_{false};
};

// Another rank's units, as rank 0 deals them.
class remote_source : public unit_source {
 public:
  bool next(int32_t* path, int32_t* n, bool* resumed) override HOPPATH_EXCLUDES(mu_);
  void learn(int32_t, uint64_t) override {}  // rank 0 learns them
  uint64_t expected() const override { return expected_.load(std::memory_order_relaxed); }
  bool ended() const override { return final_.load(std::memory_order_acquire); }

  // For the link's thread: a unit dealt; false unless its id comes after every one before.
  bool add(uint64_t id, uint64_t expected, const uint8_t* path, int32_t n, bool resumed)
      HOPPATH_EXCLUDES(mu_);
  // Units dealt here but not yet taken by the dealer.
  size_t waiting() HOPPATH_EXCLUDES(mu_);
  // The id of this rank's unit `number`.
  uint64_t id_of(uint64_t number) HOPPATH_EXCLUDES(mu_);
  // Unit `id` is placed: its number here, or false if it is not the next one taken and
  // unplaced.
  bool placed(uint64_t id, uint64_t* number) HOPPATH_EXCLUDES(mu_);
  void end() { final_.store(true, std::memory_order_release); }

 private:
  struct dealt_unit {
    uint64_t id;
    int32_t depth;
    bool resumed;
    uint8_t path[64];
  };
  mutex mu_;
  std::deque<dealt_unit> waiting_ HOPPATH_GUARDED_BY(mu_);
  std::deque<uint64_t> taken_ HOPPATH_GUARDED_BY(mu_);  // ids of units taken, from number base_
  uint64_t base_ HOPPATH_GUARDED_BY(mu_) = 0;
  uint64_t next_id_ HOPPATH_GUARDED_BY(mu_) = 0;  // ids below are dealt
  std::atomic<uint64_t> expected_{1};
  std::atomic<bool> final_{false};
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_DEALING_H_
