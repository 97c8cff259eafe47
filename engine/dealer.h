// The dealer: the source of units, in play's order, numbered as dealt.
//
// Where units come from is a unit_source: in one process the splitter (split_source below),
// which cuts the tree at a depth it adapts to the tours the units turn out to hold; across
// processes a source that asks another process for them. The dealer numbers what the source
// gives, puts each unit in its ring place, and deals again first the units given up for want
// of chunks, oldest first. It has a lock of its own, taken by a thread that needs units and held
// only while it cuts them, so no other part waits for the search of the splitter.
#ifndef HOPPATH_ENGINE_DEALER_H_
#define HOPPATH_ENGINE_DEALER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/mutex.h"
#include "engine/settings.h"
#include "engine/unit.h"
#include "search/split.h"

namespace hoppath {

class chunk_pool;
class placement;

class unit_source {
 public:
  virtual ~unit_source() = default;
  // The next unit: its path, `*n` squares, and whether only the tours after the run's
  // `after` are walked below it. False once none is left.
  virtual bool next(int32_t* path, int32_t* n, bool* resumed) = 0;
  // A unit of n squares held `tours` tours.
  virtual void learn(int32_t n, uint64_t tours) = 0;
  // The tours a unit dealt now is likely to hold.
  virtual uint64_t expected() const = 0;
  // After next() returned false: whether no unit will ever come (else only none for now, as
  // with units that come from another process).
  virtual bool ended() const { return true; }
};

// The splitter, with units of a depth that follows the tree. Deep in the tree few tours lie
// below a node of 44 squares (about 6 a few minutes into the banner's run, against 26 at its
// start), and a run of such units pays for dealing, placing and chunks every few tours; so
// where the units of the last while held fewer than kFewTours on average the cut moves a
// square up, and where they held more than kManyTours it moves a square down. The tours and
// their order do not depend on the depth (search/split.h), only how they are batched.
class split_source : public unit_source {
 public:
  // `squares`: units of that many squares always (tests), -1 a depth drawn anew for every
  // unit, 0 as the tree says.
  split_source(const run_settings& s, int squares);
  bool next(int32_t* path, int32_t* n, bool* resumed) override;
  void learn(int32_t n, uint64_t tours) override;
  uint64_t expected() const override { return expected_; }

 private:
  void set_depth(int32_t squares);

  const run_settings& settings_;
  splitter cut_;
  bool started_ = false;
  bool whole_ = false;  // the run's path is deeper than any unit: its subtree is one
  const int fixed_;
  int32_t depth_;                   // squares a unit
  uint64_t units_ = 0, tours_ = 0;  // units placed of depth_ since it was set, and their tours
  uint64_t expected_;
  uint64_t random_ = 0x9E3779B97F4A7C15u;
};

class dealer {
 public:
  // `linked`: across processes (engine/link.h).
  dealer(unit_source& source, placement& places, chunk_pool& chunks, bool linked);

  // Up to `most` units, about kDealtTours tours' worth as far as the source can tell, into
  // `to`; returns how many.
  size_t deal(unit** to, size_t most) HOPPATH_EXCLUDES(mu_);

  // A unit given up for want of chunks, to be dealt again before any other.
  void give_back(unit& u) HOPPATH_EXCLUDES(mu_);

  void learn(int32_t n, uint64_t tours) HOPPATH_EXCLUDES(mu_);

  // Deals nothing new from now on: the run has its tours.
  void stop() { stopped_.store(true, std::memory_order_release); }

  // The source is dry: every unit there is has been dealt once (some may be dealt again).
  bool dry() const { return dry_now_.load(std::memory_order_acquire); }
  // Units dealt so far (once dry, all there are).
  uint64_t dealt() const { return dealt_now_.load(std::memory_order_acquire); }

 private:
  unit* next() HOPPATH_REQUIRES(mu_);

  mutex mu_;
  unit_source& source_ HOPPATH_GUARDED_BY(mu_);
  placement& places_;
  chunk_pool& chunks_;
  const bool linked_;
  std::deque<unit*> redo_ HOPPATH_GUARDED_BY(mu_);
  uint64_t dealt_ HOPPATH_GUARDED_BY(mu_) = 0;
  bool dry_ HOPPATH_GUARDED_BY(mu_) = false;
  std::atomic<uint64_t> dealt_now_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> dry_now_{false};
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_DEALER_H_
