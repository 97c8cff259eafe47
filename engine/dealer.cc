#include "engine/dealer.h"

#include <algorithm>

#include "engine/chunks.h"
#include "engine/placement.h"

namespace hoppath {
namespace {

// What a thread takes at once.
constexpr uint64_t kDealtTours = 1024;
// The window of units over which the splitter's depth is judged, and the tours a unit
// should hold on average. A unit of more than a few thousand tours keeps a thread long
// enough for the others to buffer behind it; one of fewer than a few hundred costs more to
// deal, place and hold in chunks than its tours cost to walk.
constexpr uint64_t kWindow = 32;
constexpr uint64_t kFewTours = 256, kManyTours = 4096;
// One unit of this many tours moves the cut down at once, two squares: one thread walks it
// while the others can only buffer behind it.
constexpr uint64_t kHugeTours = 65536;
// Where the cut starts, and the shallowest it goes: the higher a node, the more its subtree's
// tours vary from one node to the next.
constexpr int32_t kStartSquares = 40, kShallowest = 32;

}  // namespace

split_source::split_source(const run_settings& s, int squares)
    : settings_(s), fixed_(squares), depth_(0), expected_(kFewTours) {
  whole_ = s.depth >= kSplit;
  if (whole_) return;
  if (s.resuming) {
    // The unit of the tour resumed after comes first, walked after that tour; the cut goes
    // on after it, at its depth, until set_depth.
    cut_.resume(s.path, s.depth, s.after);
  } else {
    cut_.begin(s.path, s.depth);
    started_ = true;
  }
  set_depth(fixed_ > 0 ? fixed_ : kStartSquares);
}

void split_source::set_depth(int32_t squares) {
  depth_ = std::clamp(squares, settings_.depth + 1, int32_t{kSplit});
  cut_.set_depth(depth_);
  units_ = tours_ = 0;
}

bool split_source::next(int32_t* path, int32_t* n, bool* resumed) {
  *resumed = false;
  if (whole_) {
    // Below a path as deep as the units the whole subtree is one.
    if (started_) return false;
    started_ = true;
    std::copy(settings_.path, settings_.path + settings_.depth, path);
    *n = settings_.depth;
    *resumed = settings_.resuming;
    return true;
  }
  if (!started_) {
    started_ = true;
    std::copy(settings_.after, settings_.after + kSplit, path);
    *n = kSplit;
    *resumed = true;
    return true;
  }
  if (fixed_ < 0) {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    const int32_t lo = std::max(settings_.depth + 1, kShallowest);
    set_depth(lo + static_cast<int32_t>(random_ % uint64_t(kSplit + 1 - lo)));
  }
  return cut_.next(path, n);
}

void split_source::learn(int32_t n, uint64_t tours) {
  if (fixed_ != 0) return;
  const int32_t deeper = std::min<int32_t>(std::max(depth_, n + 2), kSplit);
  if (tours > kHugeTours && deeper != depth_) {
    set_depth(deeper);
    return;
  }
  if (n != depth_) return;
  ++units_;
  tours_ += tours;
  if (units_ < kWindow) return;
  expected_ = std::max<uint64_t>(tours_ / units_, 1);
  if (expected_ < kFewTours && depth_ > kShallowest) {
    set_depth(depth_ - 1);
  } else if (expected_ > kManyTours && depth_ < kSplit) {
    set_depth(depth_ + 1);
  } else {
    units_ = tours_ = 0;
  }
}

dealer::dealer(unit_source& source, placement& places, chunk_pool& chunks, bool linked)
    : source_(source), places_(places), chunks_(chunks), linked_(linked) {}

unit* dealer::next() {
  // Short of chunks, only the oldest of them, which is sure to get chunks: the others would be
  // given up again at once.
  if (!redo_.empty() && (!chunks_.short_of() || redo_.front()->number == places_.placed())) {
    unit* again = redo_.front();
    redo_.pop_front();
    return again;
  }
  if (dry_ || stopped_.load(std::memory_order_acquire)) return nullptr;
  if (places_.full() || chunks_.short_of()) return nullptr;
  // Across processes, where the oldest unit's first tour is not known while it is walked,
  // units are walked one at a time once the chunks run out, so that the one every later unit
  // waits for always has the chunks there are.
  if (linked_ && chunks_.scarce() && places_.placed() != dealt_) return nullptr;
  unit* u = places_.slot(dealt_);
  if (u == nullptr) return nullptr;
  int32_t path[64];
  if (!source_.next(path, &u->depth, &u->resumed)) {
    if (!source_.ended()) return nullptr;
    dry_ = true;
    dry_now_.store(true, std::memory_order_release);
    return nullptr;
  }
  std::copy(path, path + u->depth, u->path);
  u->number = dealt_;
  u->count = 0;
  u->chunks.clear();
  u->state.store(unit::kDealt, std::memory_order_relaxed);
  ++dealt_;
  dealt_now_.store(dealt_, std::memory_order_release);
  return u;
}

size_t dealer::deal(unit** to, size_t most) {
  lock_guard lock(mu_);
  size_t n = 0;
  uint64_t tours = 0;
  while (n < most && tours < kDealtTours) {
    unit* u = next();
    if (u == nullptr) break;
    to[n++] = u;
    tours += source_.expected();
    if (linked_ ? chunks_.scarce() : chunks_.short_of()) break;
  }
  return n;
}

// In the order dealt: the oldest of them may be the one every later unit waits for.
void dealer::give_back(unit& u) {
  lock_guard lock(mu_);
  auto at = std::upper_bound(redo_.begin(), redo_.end(), u.number,
                             [](uint64_t n, const unit* v) { return n < v->number; });
  redo_.insert(at, &u);
}

void dealer::learn(int32_t n, uint64_t tours) {
  lock_guard lock(mu_);
  source_.learn(n, tours);
}

}  // namespace hoppath
