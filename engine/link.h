// A run across processes: what the fast engine asks of the link between them. Every run has
// one; in one process it is a solo_link, which owns every bucket and ships nothing.
//
// Every process runs the same engine on its own threads; the link is what makes them one run.
// - Dealing: process 0 cuts the tree; the others get units through the link's unit_source,
//   numbered in the order process 0 cut them, so each process's units are in play's order.
// - Placement: a unit's first tour is the sum of the tours of every unit before it, which
//   only process 0 can add up. A process tells the link the tours of each unit it walked
//   (walked), and the link places it (placement::place) once every earlier unit anywhere has
//   been walked, with the frontier: the tours of every unit placed so far, in the whole run.
// - Counting: bucket b of every table is counted by one process (owner), the buckets of each
//   process a contiguous stretch, in process order. A full room of another process's bucket
//   is shipped to it; a CRC key goes to every process that owns one of the 64 buckets its
//   derivatives reach.
// - Reports: a process ships what its sets still hold of an interval for other processes'
//   buckets, says so (shipped), and applies and scans its own buckets once every other
//   process has said so to it (arrived). The parts of the scans are folded across processes
//   in process order (fold). Process 0 alone writes the first tour and the reports.
//
// A shipment gathers one thread's records, addressed by process, until it is posted in one
// piece; what is in it is the link's business. Rooms go to it bucket by bucket, in ascending
// order for each table.
#ifndef HOPPATH_ENGINE_LINK_H_
#define HOPPATH_ENGINE_LINK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "collisions/scan.h"
#include "engine/settings.h"

namespace hoppath {

struct moment_tour;
class placement;
class reporting;
class run_output;
class unit_source;
class dealer;
class wakeup;

struct shipment {
  std::vector<std::vector<uint32_t>> to;  // words for each process
  std::shared_ptr<void> coding;           // the link's: the records it is coding
  std::vector<uint16_t> room;             // the caller's: a room taken out of its sets
  bool empty() const {
    for (const auto& w : to) {
      if (!w.empty()) return false;
    }
    return true;
  }
};

// What the link reaches of one run once its parts exist.
struct link_parts {
  const run_settings& settings;
  dealer& deal;
  placement& places;
  reporting& report;
  run_output& output;
  wakeup& wake;
};

// Every run has one: one process is a link that ships nothing (solo_link, below).
class process_link {
 public:
  virtual ~process_link() = default;

  int rank() const { return rank_; }
  int ranks() const { return ranks_; }
  // Whether other processes take part. Only then does a unit's first tour come through the
  // link rather than from the units before it here, do an interval's rooms and split tours
  // ship before its report, and does the link have a thread of its own that polls them.
  bool spread() const { return ranks_ > 1; }
  // This process's buckets: [lo(), hi()).
  int lo() const { return lo_; }
  int hi() const { return hi_; }
  bool owns(int b) const { return b >= lo_ && b < hi_; }

  // The run's parts, before any thread starts.
  virtual void bind(const link_parts& parts) = 0;
  // The link's own thread, the one that talks to the other processes: returns once stop()
  // was called here and every other process has stopped too. Between its polls it does a
  // piece of the engine's work through `between_polls`, which says whether it found any.
  virtual void run(const std::function<bool()>& between_polls) = 0;
  virtual void stop() = 0;

  // The units this process walks: those of `splitter`, this process's own cutting of the
  // tree, where it cuts them itself.
  virtual unit_source& source(unit_source& splitter) = 0;

  // This process's unit `number` (in its dealer's order) was walked and holds `tours` tours.
  virtual void walked(uint64_t number, uint64_t tours) = 0;

  // Records for the owners of other buckets, increments of interval m: the n offsets of a
  // direct table's bucket, a CRC's n keys of key bucket q (neither in any order), a split
  // tour's increments named (table << 32 | slot) for bucket b.
  virtual void ship_direct(shipment& s, uint64_t m, int d, int b, const uint16_t* offsets,
                           uint32_t n) = 0;
  virtual void ship_keys(shipment& s, uint64_t m, int f, int q, const uint16_t* keys,
                         uint32_t n) = 0;
  // `opening`: the increments are those past the moment before m of the tour that holds it,
  // which a checkpoint saved at that moment applies everywhere itself (received_opening).
  virtual void ship_named(shipment& s, uint64_t m, int b, const uint64_t* named, uint32_t n,
                          bool opening) = 0;
  virtual void post(shipment& s) = 0;

  // Everything of interval m for other processes' buckets is posted.
  virtual void shipped(uint64_t m) = 0;
  // Every other process has shipped everything of interval m to this one.
  virtual bool arrived(uint64_t m) const = 0;
  // What other processes shipped of interval m for this process's bucket b, once arrived:
  // the offsets of direct table d, the keys of CRC f of key bucket q (its derivatives reach
  // buckets of this process), the increments named.
  virtual uint32_t received_direct(uint64_t m, int d, int b, const uint16_t** offsets) const = 0;
  virtual uint32_t received_keys(uint64_t m, int f, int q, const uint16_t** keys) const = 0;
  virtual const std::vector<uint64_t>& received_named(uint64_t m) const = 0;
  virtual const std::vector<uint64_t>& received_opening(uint64_t m) const = 0;
  // Interval m is scanned: what was shipped to this process for it can go.
  virtual void applied(uint64_t m) = 0;

  // What arrived and is still to be read (decoded and checked) before it counts: any thread
  // may read a piece of it, so that the link's own thread only receives. work() reads one
  // piece, false if there was none.
  virtual bool has_work() const = 0;
  virtual bool work() = 0;

  // Folds each table's part of this process's buckets with those of the others, in process
  // order: parts[f] in, the whole run's out.
  virtual void fold(scan_part* parts, int tables) = 0;

  // A checkpoint at the report of an interval, once it is folded: the tour that holds the
  // moment, and its increments past it (table << 32 | slot), are known only to the process
  // that walked it (held). They go to every process: out, every process has the tour, and in
  // `rest` the increments of every process's tour for its own buckets.
  virtual void share_moment(bool held, moment_tour& moment, std::vector<uint64_t>& rest) = 0;

  // The run's first tour, found here; process 0 prints it.
  virtual void first_tour(const int32_t* squares) = 0;

 protected:
  process_link(int rank, int ranks, int lo, int hi)
      : rank_(rank), ranks_(ranks), lo_(lo), hi_(hi) {}

 private:
  const int rank_, ranks_, lo_, hi_;
};

// A run in one process: it owns every bucket, walks the units it cuts, and has nothing to
// ship, receive or fold; everything of an interval has arrived as soon as it is asked.
class solo_link final : public process_link {
 public:
  solo_link();

  void bind(const link_parts&) override {}
  void run(const std::function<bool()>&) override {}
  void stop() override {}
  unit_source& source(unit_source& splitter) override { return splitter; }
  void walked(uint64_t, uint64_t) override {}
  void ship_direct(shipment&, uint64_t, int, int, const uint16_t*, uint32_t) override {}
  void ship_keys(shipment&, uint64_t, int, int, const uint16_t*, uint32_t) override {}
  void ship_named(shipment&, uint64_t, int, const uint64_t*, uint32_t, bool) override {}
  void post(shipment&) override {}
  void shipped(uint64_t) override {}
  bool arrived(uint64_t) const override { return true; }
  uint32_t received_direct(uint64_t, int, int, const uint16_t**) const override { return 0; }
  uint32_t received_keys(uint64_t, int, int, const uint16_t**) const override { return 0; }
  const std::vector<uint64_t>& received_named(uint64_t) const override { return none_; }
  const std::vector<uint64_t>& received_opening(uint64_t) const override { return none_; }
  void applied(uint64_t) override {}
  bool has_work() const override { return false; }
  bool work() override { return false; }
  void fold(scan_part*, int) override {}
  void share_moment(bool, moment_tour&, std::vector<uint64_t>&) override {}
  void first_tour(const int32_t*) override {}

 private:
  const std::vector<uint64_t> none_;
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_LINK_H_
