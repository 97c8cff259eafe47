// Hooks for the tests, kept out of the engine's interface: a run given none (walk_options'
// `hooks`, nullptr) has none of them.
#ifndef HOPPATH_ENGINE_TESTING_H_
#define HOPPATH_ENGINE_TESTING_H_

#include <atomic>
#include <cstdint>

namespace hoppath {

struct engine_hooks {
  // Rooms of about `room` offsets and `key_room` keys a bucket (0: as chosen), so that they
  // fill and are applied often, and a report gathers no bucket of more keys than that.
  uint32_t room = 0, key_room = 0;
  // The CRC keys gathered as lists even where the processor has a bit-sliced kernel for them
  // (collisions/dispatch.h), so that both ways run here.
  bool key_lists = false;
  // Chunks of walked tours at most (0: as many as the memory budget holds), so that heavy
  // units are walked with fewer chunks than they fill.
  size_t chunks = 0;
  // Thread `slow_thread` (0 is the calling one) sleeps `slow_micros` before each piece of
  // work it takes, as a processor taken by other work would.
  int slow_thread = -1;
  unsigned slow_micros = 0;
  // Every thread sleeps this long before each task of a report it takes, as a report slowed by
  // other work would.
  unsigned slow_report_micros = 0;
  // Runs of at most this many tours take one thread (kNone: as chosen).
  uint64_t alone_tours = ~uint64_t{0};
  // Units of this many squares (0: as the dealer chooses); -1: of a depth drawn at random for
  // every unit, so that the depth changes all the time.
  int unit_squares = 0;
  // Every thread waits for the others to start before it takes any work, and after its first
  // piece of work waits, 2 s at most, until a second thread has had one, so that a short run
  // is shared among them as a long one is, even on a busy machine.
  bool start_together = false;
  // Sees every tour the run counts, its 64 squares, in play's order.
  void (*observe)(const int32_t* squares) = nullptr;
  // Written by the run: how many threads ran, the calling one included, and how many of them
  // did a piece of work.
  mutable std::atomic<int> started{0};
  mutable std::atomic<int> took_part{0};
  // The chunks the run made, and the units hashed while they were walked.
  mutable std::atomic<size_t> made{0};
  mutable std::atomic<uint64_t> streamed{0};
  // Across processes: the pieces of work the link's thread did between its polls.
  mutable std::atomic<uint64_t> lent{0};
  // The most report intervals a thread hashed into at once, counted from the one whose report
  // came next (engine/in_flight.h).
  mutable std::atomic<uint64_t> in_flight{0};
};

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_TESTING_H_
