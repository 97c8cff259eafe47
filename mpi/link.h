// The link between the ranks of hoppath-mpi: the engine's process_link over MPI. Its parts:
// what goes out (mpi/outgoing.cc), what comes in and is kept (mpi/incoming.cc), the
// collective hand-offs (mpi/collectives.cc), its set-up and poll loop (mpi/link.cc).
//
// One thread of each rank, the link's, calls MPI: it sends what the engine's threads post,
// receives and checks every record (mpi/records.h), deals (on rank 0, mpi/dealing.h), and runs
// the reports' folds as collectives. MPI is started with MPI_THREAD_SERIALIZED: while the run
// goes on no other thread calls it.
//
// Two channels, by tag: the rooms, split tours and "shipped" of the intervals (and the first
// tour, which rank 0 prints before the first report) on one, the dealing (units, walked,
// places, frontiers) on the other. Messages of one tag from one rank
// arrive in the order sent, so a unit walked or placed never waits behind megabytes of rooms.
// The rooms' records are decoded, and checked, not by the link's thread but by whichever of
// the engine's threads takes them (work()), each record onto what is kept for this rank's
// buckets under the lock of the bucket's stripe; an interval has arrived once every other
// rank said it is shipped and every record of it is decoded. A decoder that finds a record
// malformed leaves the failure to the link's thread, which alone calls MPI.
//
// What another rank ships of interval m is kept in m's slot (engine/in_flight.h): a rank hashes
// m, and ships it, only once m is in flight on it, after the fold of m - n, which this rank
// joins only once it has scanned m - n and dropped what it kept of it. So an interval below the
// one this rank reports next, or past those in flight from it, is a malformed record.
#ifndef HOPPATH_MPI_LINK_H_
#define HOPPATH_MPI_LINK_H_

#include <mpi.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "engine/link.h"
#include "engine/unit.h"
#include "mpi/chore.h"
#include "mpi/dealing.h"
#include "mpi/owners.h"
#include "mpi/records.h"

namespace hoppath {

class mpi_link : public process_link {
 public:
  // The ranks of MPI_COMM_WORLD; the CRC slot offsets of the fast hasher.
  mpi_link(int rank, int ranks, const uint32_t (*offsets)[64]);
  ~mpi_link() override;

  void bind(const link_parts& parts) override;
  void run(const std::function<bool()>& between_polls) override;
  void stop() override { stop_.store(true, std::memory_order_release); }
  unit_source& source(unit_source& splitter) override;
  void walked(uint64_t number, uint64_t tours) override;
  void ship_direct(shipment& s, uint64_t m, int d, int b, const uint16_t* offsets,
                   uint32_t n) override;
  void ship_keys(shipment& s, uint64_t m, int f, int q, const uint16_t* keys, uint32_t n) override;
  void ship_named(shipment& s, uint64_t m, int b, const uint64_t* named, uint32_t n,
                  bool opening) override;
  void post(shipment& s) override HOPPATH_EXCLUDES(out_mu_);
  void shipped(uint64_t m) override;
  bool arrived(uint64_t m) const override {
    return arrived_[flight_.slot(m)].load(std::memory_order_acquire) == m;
  }
  uint32_t received_direct(uint64_t m, int d, int b, const uint16_t** offsets) const override;
  uint32_t received_keys(uint64_t m, int f, int q, const uint16_t** keys) const override;
  const std::vector<uint64_t>& received_named(uint64_t m) const override;
  const std::vector<uint64_t>& received_opening(uint64_t m) const override;
  void applied(uint64_t m) override HOPPATH_EXCLUDES(fold_mu_);
  bool has_work() const override { return undecoded_.load(std::memory_order_acquire) != 0; }
  bool work() override HOPPATH_EXCLUDES(decode_mu_);
  void fold(scan_part* parts, int tables) override HOPPATH_EXCLUDES(fold_mu_);
  void first_tour(const int32_t* squares) override;
  void share_moment(bool held, moment_tour& moment, std::vector<uint64_t>& rest) override;

  // Runs f on the link's thread, between its other work, and returns once it has run: the
  // collectives of a checkpoint's save, which every rank calls at the same report moment, once
  // the fold has brought every rank there. While f runs the link sends and receives nothing.
  // Called on the link's thread (a report it finishes between its polls), f runs at once.
  void call(const std::function<void()>& f) HOPPATH_EXCLUDES(call_mu_);

  // Steps `chore` in every poll (mpi/chore.h); set before the link's thread starts.
  void poll_also(mpi_chore* chore) { chore_ = chore; }
  // Whether the calling thread is the link's.
  static bool on_link_thread() { return on_link_thread_; }

  // For tests: rank `from` sends `words` to rank `to` before anything else.
  static void send_first(int from, int to, std::vector<uint32_t> words);

 private:
  // What other ranks shipped of one interval for this rank's buckets.
  struct kept {
    uint64_t interval = ~uint64_t{0};
    std::vector<std::vector<uint16_t>> direct;  // [directs * kBuckets]
    std::vector<uint16_t> keys[4][kBuckets];
    std::vector<uint64_t> named;
    std::vector<uint64_t> opening;  // past the moment before m
    std::vector<char> shipped;      // [ranks]
    int ranks_shipped = 0;
  };
  struct in_flight {
    MPI_Request request;
    std::vector<uint32_t> words;
    int to = -1;
    bool rooms = false;
  };
  // A message received, held until every record of rooms in it is decoded.
  struct message {
    std::vector<uint32_t> words;
    std::atomic<int> holds{0};
  };
  // A record of rooms to decode: where it is in its message, and from whom.
  struct coded_rooms {
    message* in;
    size_t at;
    int from;
  };
  enum tag_t { kRooms = 0, kDealing = 1 };

  void ship_room(shipment& s, int to, record_kind kind, uint64_t m, int table, int b,
                 const uint16_t* values, uint32_t n);
  void end_rooms(shipment& s);
  void enqueue(shipment& s, tag_t tag, bool wait) HOPPATH_EXCLUDES(out_mu_);
  bool send_posted() HOPPATH_EXCLUDES(out_mu_);
  bool send_rooms();
  bool rooms_waiting() const;
  bool complete_sends() HOPPATH_EXCLUDES(out_mu_);
  bool receive(bool discard);
  void on_message(int from, message* in);
  void on_record(int from, const record& r, message* in, size_t at);
  void on_increments(int from, const record& r, message* in, size_t at);
  void decode(const coded_rooms& c);
  void release(message* in) HOPPATH_EXCLUDES(decode_mu_);
  void one_less(uint64_t m);
  void check_decoded() HOPPATH_EXCLUDES(decode_mu_);
  bool fold_step() HOPPATH_EXCLUDES(fold_mu_);
  bool call_step() HOPPATH_EXCLUDES(call_mu_);
  bool ask_ahead();
  bool poll();
  bool collect();
  void drop_applied() HOPPATH_EXCLUDES(fold_mu_);
  [[noreturn]] void malformed(int from, const char* why) const;
  void after_news();

  static constexpr uint64_t kNoInterval = ~uint64_t{0};
  // The link's own thread posts what it hashes between its polls: it is the thread that
  // sends, so it never waits for the sends to complete.
  static thread_local bool on_link_thread_;

  const bucket_owners owners_;
  std::unique_ptr<link_parts> parts_;        // set before any thread starts
  std::unique_ptr<central_dealer> central_;  // rank 0's
  remote_source remote_;                     // the other ranks'
  int directs_ = 1;
  intervals_in_flight flight_;  // the engine's, set before any thread starts
  std::atomic<bool> stop_{false};
  mpi_chore* chore_ = nullptr;

  // The engine's threads post; the link's thread sends.
  mutex out_mu_;
  struct post_t {
    int to;
    tag_t tag;
    std::vector<uint32_t> words;
  };
  std::deque<post_t> posted_ HOPPATH_GUARDED_BY(out_mu_);
  std::vector<std::vector<uint32_t>> spare_ HOPPATH_GUARDED_BY(out_mu_);
  size_t queued_ HOPPATH_GUARDED_BY(out_mu_) = 0;  // bytes posted or in flight
  condition sent_;

  // The link's thread's alone, but kept_[p] once arrived_[p] says m: the report's tasks read
  // it then, and it is touched again only once they are done (applied).
  role thread_;
  std::deque<in_flight> sends_ HOPPATH_GUARDED_BY(thread_);
  // The rooms' channel to each rank, paced: what waits to be sent, and the bytes sent and not
  // yet complete. One socket carries both channels to a rank, and the dealing's records would
  // otherwise queue behind every room posted (9.5 MB an interval on 2 ranks, 76 ms at 1 Gbit/s).
  std::vector<std::deque<std::vector<uint32_t>>> rooms_unsent_ HOPPATH_GUARDED_BY(thread_);
  std::vector<size_t> rooms_sending_ HOPPATH_GUARDED_BY(thread_);
  kept kept_[intervals_in_flight::kMost];  // by the interval's slot
  std::atomic<uint64_t> arrived_[intervals_in_flight::kMost];
  // Of the interval in each slot: the records not yet decoded and the ranks that have not
  // said it is shipped; it has arrived once none is left.
  std::atomic<int> left_[intervals_in_flight::kMost];
  uint64_t done_ HOPPATH_GUARDED_BY(thread_) = 0;      // intervals below are applied and dropped
  uint64_t frontier_ HOPPATH_GUARDED_BY(thread_) = 0;  // the last one rank 0 sent
  size_t asked_ HOPPATH_GUARDED_BY(thread_) = 0;       // units asked for and not yet dealt
  bool first_seen_ HOPPATH_GUARDED_BY(thread_) = false;
  std::vector<uint32_t> in_ HOPPATH_GUARDED_BY(thread_);  // what is received and dropped

  // The records of rooms received and not yet decoded, the messages that hold them, and the
  // first record a decoder found malformed. What is kept of a bucket is written under the lock
  // of its stripe, as decoders of several records may reach one bucket.
  static constexpr int kStripes = 64;
  mutex decode_mu_;
  std::deque<coded_rooms> coded_ HOPPATH_GUARDED_BY(decode_mu_);
  std::atomic<size_t> undecoded_{0};
  std::vector<std::unique_ptr<message>> messages_ HOPPATH_GUARDED_BY(decode_mu_);  // all made
  std::vector<message*> free_ HOPPATH_GUARDED_BY(decode_mu_);
  int bad_from_ HOPPATH_GUARDED_BY(decode_mu_) = -1;
  const char* bad_why_ HOPPATH_GUARDED_BY(decode_mu_) = nullptr;
  std::atomic<bool> bad_{false};
  mutex stripes_[kStripes];

  // A report's fold: the parts one of the engine's threads hands over and waits for.
  mutex fold_mu_;
  condition folded_;
  uint64_t applied_ HOPPATH_GUARDED_BY(fold_mu_) = 0;  // intervals below are applied
  bool fold_asked_ HOPPATH_GUARDED_BY(fold_mu_) = false;
  bool fold_done_ HOPPATH_GUARDED_BY(fold_mu_) = false;
  int fold_tables_ HOPPATH_GUARDED_BY(fold_mu_) = 0;
  std::vector<scan_part> fold_in_ HOPPATH_GUARDED_BY(fold_mu_);
  std::vector<scan_part> fold_out_ HOPPATH_GUARDED_BY(fold_mu_);
  bool folding_ HOPPATH_GUARDED_BY(thread_) = false;
  MPI_Request fold_request_ HOPPATH_GUARDED_BY(thread_);
  std::vector<scan_part> fold_send_ HOPPATH_GUARDED_BY(thread_);
  std::vector<scan_part> fold_all_ HOPPATH_GUARDED_BY(thread_);

  // A function handed over by call, and whether it has run.
  mutex call_mu_;
  condition called_;
  const std::function<void()>* call_ HOPPATH_GUARDED_BY(call_mu_) = nullptr;
  bool call_done_ HOPPATH_GUARDED_BY(call_mu_) = false;
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_LINK_H_
