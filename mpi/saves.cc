#include "mpi/saves.h"

#include <mpi.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/out.h"
#include "checkpoint/load.h"
#include "checkpoint/lock.h"
#include "checkpoint/manifest.h"
#include "checkpoint/save.h"
#include "checkpoint/temp.h"
#include "collisions/slot_table.h"
#include "driver/checkpoint_open.h"
#include "driver/status.h"
#include "mpi/engine.h"
#include "mpi/fail.h"
#include "mpi/owners.h"

namespace hoppath {
namespace {

template <typename T>
void bcast(T* v, int count = 1) {
  mpi_check(MPI_Bcast(v, static_cast<int>(sizeof(T)) * count, MPI_BYTE, 0, MPI_COMM_WORLD),
            "MPI_Bcast");
}

// Every rank's one record, on rank 0.
template <typename T>
std::vector<T> gather(const T& mine, int ranks) {
  std::vector<T> all(static_cast<size_t>(ranks));
  mpi_check(
      MPI_Gather(&mine, sizeof(T), MPI_BYTE, all.data(), sizeof(T), MPI_BYTE, 0, MPI_COMM_WORLD),
      "MPI_Gather");
  return all;
}

// Why this rank cannot take the checkpoint, for rank 0 to say: the first in rank order.
struct refusal {
  int status = 0;
  char line[kShareReasonSize] = {};
};

// What every rank needs of a save it resumes from; rank 0 alone holds the output.
struct resumed {
  uint64_t tours = 0, derivatives = 0, save = 0;
  int32_t last_tour[sizeof(checkpoint::last_tour) / sizeof(int32_t)] = {};
};

}  // namespace

rank_saves::rank_saves(mpi_engine& engine, void (*locked)()) : engine_(engine), locked_(locked) {
  int rank = 0, ranks = 1;
  mpi_check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
  mpi_check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
  me_.rank = rank;
  me_.ranks = ranks;
  me_.lo = first_bucket(ranks, rank, kBuckets);
  me_.hi = first_bucket(ranks, rank + 1, kBuckets);
  // Every rank makes it here, at the same point; MPI_Finalize frees it.
  mpi_check(MPI_Comm_dup(MPI_COMM_WORLD, &comm_), "MPI_Comm_dup");
  engine_.beside_link(this);
}

rank_saves::~rank_saves() {
  committer_.join();
}

void rank_saves::warn(const std::string& line) const {
  std::FILE* to = error_stream();
  std::fprintf(to, "hoppath-mpi: %s\n", line.c_str());
  std::fflush(to);
}

// Every rank locks its own name and tries its own folder; the job goes on only if all can.
int rank_saves::open(const std::string& file, std::string* line) {
  file_ = file;
  refusal mine;
  std::string text;
  mine.status = open_checkpoint(file, share_lock_name(file, me_.rank),
                                share_path(file, 1, me_.rank), me_.rank, locked_, &text);
  std::strncpy(mine.line, text.c_str(), sizeof mine.line - 1);
  const std::vector<refusal> all = gather(mine, me_.ranks);
  refusal first;
  if (me_.rank == 0) {
    for (const refusal& r : all) {
      if (r.status != 0) {
        first = r;
        break;
      }
    }
  }
  bcast(&first);
  // Rank 0 draws the job's id, so that its saves are told from another job's of one number.
  me_.job = me_.rank == 0 ? new_job_id() : 0;
  bcast(&me_.job);
  *line = first.line;
  return first.status;
}

saver* rank_saves::start(const checkpoint_key& key, uint64_t every, const table_set& tables,
                         out_writer& out) {
  key_ = key;
  clock_.emplace(every);
  tables_ = &tables;
  out.record(&output_);
  return this;
}

load_result rank_saves::load(const checkpoint_key& key, table_set& tables, checkpoint* c,
                             std::string* reason) {
  key_ = key;
  manifest m;
  int r = 0;
  if (me_.rank == 0) {
    r = static_cast<int>(
        read_set_manifest(file_, key, me_.ranks, &m, tables.table, tables.in_use, reason));
  }
  bcast(&r);
  if (static_cast<load_result>(r) != load_result::loaded) return static_cast<load_result>(r);
  std::vector<share_expected> each;
  if (me_.rank == 0) {
    for (int k = 0; k < me_.ranks; ++k) each.push_back(expected_share(m, k));
  }
  share_expected e;
  mpi_check(MPI_Scatter(each.data(), sizeof e, MPI_BYTE, &e, sizeof e, MPI_BYTE, 0, MPI_COMM_WORLD),
            "MPI_Scatter");
  const share_status mine = load_set_share(file_, key, e, me_, tables.table, tables.in_use);
  const std::vector<share_status> all = gather(mine, me_.ranks);
  if (me_.rank == 0) {
    r = static_cast<int>(
        decide_set(file_, key, &m, tables.table, tables.in_use, all.data(), reason));
  }
  bcast(&r);
  if (static_cast<load_result>(r) != load_result::loaded) return static_cast<load_result>(r);
  resumed state;
  if (me_.rank == 0) {
    state.tours = m.tours;
    state.derivatives = m.derivatives;
    state.save = m.save;
    std::memcpy(state.last_tour, m.last_tour, sizeof state.last_tour);
    *c = static_cast<const checkpoint&>(m);
  }
  bcast(&state);
  c->tours = state.tours;
  c->derivatives = state.derivatives;
  std::memcpy(c->last_tour, state.last_tour, sizeof c->last_tour);
  kept_ = state.save;
  next_ = state.save + 1;
  return load_result::loaded;
}

bool rank_saves::due(uint64_t tours, uint64_t target) {
  reports_.fetch_add(1, std::memory_order_release);
  // Rank 0's clock decides for every rank, whatever theirs say.
  int due = me_.rank == 0 && clock_->due(tours, target);
  engine_.on_mpi_thread([&] { bcast(&due); });
  return due != 0;
}

// The share is written here, while no thread touches the tables; the rest goes on in the
// background. A save still under way from the moment before ends first, as hoppath's does.
void rank_saves::after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                              uint64_t) {
  if (engine_.owns_mpi()) {
    finish();
  } else {
    // The link's thread steps it meanwhile, and goes on with its own work.
    lock_guard lock(mu_);
    while (background_) quiet_.wait(mu_);
  }
  committer_.join();
  pending& p = pending_;
  p.save = next_++;
  p.share = written_checkpoint();
  p.share.workers = workers_;
  p.share.counted = &kill_.written;
  p.error.clear();
  p.written = write_set_share(file_, key_, me_, p.save, tours, derivatives, tables_->table,
                              tables_->in_use, &p.share, &p.error);
  if (me_.rank == 0) {
    p.state = checkpoint_at(key_, tours, derivatives, squares, output_);
    p.figures = *tables_;  // the figures of the report just printed; the counters not read
  }
  p.reports = reports_.load(std::memory_order_acquire);
  clock_->saved();
  {
    lock_guard lock(mu_);
    background_ = true;
  }
  if (committer_.start(1, size_t{256} << 10, background_main, this) == 0) {
    // No thread to be had: the save ends here, as it would once joined.
    engine_.on_mpi_thread([this] {
      inline_ = true;
      background();
      inline_ = false;
      committer_.join();
    });
  }
}

void rank_saves::background_main(void* self, int) {
  static_cast<rank_saves*>(self)->background();
}

void rank_saves::background() {
  pending& p = pending_;
  // 1. This rank's share, in place.
  commit_result r = commit_result::failed;
  if (p.written) r = commit_checkpoint(p.share, &p.error);
  if (r != commit_result::done) {
    warn("rank " + std::to_string(me_.rank) + ": cannot save its share " +
         share_path(file_, p.save, me_.rank) + ": " + p.error);
  }
  kill_for_test(p);
  const share_saved mine = saved_share(p.share, r, me_);
  std::vector<share_saved> shares(static_cast<size_t>(me_.ranks));
  exchange(collective::gather, &mine, shares.data(), sizeof mine);

  // 2. The manifest, on rank 0, once every share is on the disk: its rename is the save.
  int placed = static_cast<int>(commit_result::failed);
  if (me_.rank == 0) {
    std::string error;
    written_checkpoint mw;
    mw.workers = workers_;
    mw.counted = &kill_.written;
    if (write_set_manifest(file_, p.state, me_, p.save, p.figures.table, p.figures.in_use,
                           shares.data(), &mw, &error)) {
      placed = static_cast<int>(commit_checkpoint(mw, &error));
    }
    if (placed != static_cast<int>(commit_result::done)) {
      warn(commit_line(static_cast<commit_result>(placed), file_, error));
    }
  }
  exchange(collective::bcast, nullptr, &placed, sizeof placed);

  // 3. The shares the manifest does not name go; where its folder could not be flushed the
  // previous manifest may come back, and its shares are kept for it.
  switch (static_cast<commit_result>(placed)) {
    case commit_result::done:
      kept_ = p.save;
      settle_shares(file_, me_.rank, kept_);
      break;
    case commit_result::failed:
      settle_shares(file_, me_.rank, kept_);
      break;
    case commit_result::in_place_unflushed:
      kept_ = p.save;
      break;
  }
  // The save is over once every rank is done with its files: a crash from here on finds none
  // but the manifest's.
  exchange(collective::barrier, nullptr, nullptr, 0);
  kill_.committed();
  lock_guard lock(mu_);
  background_ = false;
  quiet_.notify_all();
}

void rank_saves::begin(collective kind, const void* send, void* recv, int bytes, MPI_Request* r) {
  switch (kind) {
    case collective::gather:
      mpi_check(MPI_Igather(send, bytes, MPI_BYTE, recv, bytes, MPI_BYTE, 0, comm_, r),
                "MPI_Igather");
      break;
    case collective::bcast:
      mpi_check(MPI_Ibcast(recv, bytes, MPI_BYTE, 0, comm_, r), "MPI_Ibcast");
      break;
    case collective::barrier:
      mpi_check(MPI_Ibarrier(comm_, r), "MPI_Ibarrier");
      break;
  }
}

// One rank alone has nothing to hand over, and no MPI is called off the thread that owns it.
void rank_saves::exchange(collective kind, const void* send, void* recv, int bytes) {
  if (me_.ranks == 1) {
    if (kind == collective::gather) std::memcpy(recv, send, static_cast<size_t>(bytes));
    return;
  }
  if (inline_) {
    MPI_Request r;
    begin(kind, send, recv, bytes, &r);
    mpi_check(MPI_Wait(&r, MPI_STATUS_IGNORE), "MPI_Wait");
    return;
  }
  lock_guard lock(mu_);
  kind_ = kind;
  send_ = send;
  recv_ = recv;
  bytes_ = bytes;
  answer_ = false;
  asked_.store(true, std::memory_order_release);
  quiet_.notify_all();
  while (!answer_) answered_.wait(mu_);
}

bool rank_saves::step() {
  if (!asked_.load(std::memory_order_acquire)) return false;
  lock_guard lock(mu_);
  if (!started_) {
    begin(kind_, send_, recv_, bytes_, &request_);
    started_ = true;
    return true;
  }
  int done = 0;
  mpi_check(MPI_Test(&request_, &done, MPI_STATUS_IGNORE), "MPI_Test");
  if (done == 0) return false;
  started_ = false;
  answer_ = true;
  asked_.store(false, std::memory_order_release);
  answered_.notify_all();
  return true;
}

void rank_saves::finish() {
  for (;;) {
    {
      lock_guard lock(mu_);
      // While the background writes its files there is nothing to step.
      while (background_ && !asked_.load(std::memory_order_acquire)) quiet_.wait(mu_);
      if (!background_) break;
    }
    if (!step()) {
      const timespec ts = {0, 20000};
      nanosleep(&ts, nullptr);
    }
  }
  committer_.join();
}

void rank_saves::kill_for_test(const pending& p) {
  const char* n = std::getenv(kKillInBackgroundVariable);
  if (n == nullptr || std::atoi(n) != ++backgrounds_) return;
  // Bounded, so that a run that never reaches another moment still ends.
  for (int ms = 0; ms < 60000 && reports_.load(std::memory_order_acquire) <= p.reports; ++ms) {
    const timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
  }
  raise(SIGKILL);
}

// The manifest first: without it the shares are nothing a run resumes from.
void rank_saves::end() {
  finish();
  if (ended_) return;
  ended_ = true;
  int gone = 1;
  if (me_.rank == 0 && unlink(followed(file_).c_str()) != 0 && errno != ENOENT) {
    warn(remove_failed_line(file_, std::strerror(errno)));
    gone = 0;
  }
  bcast(&gone);
  if (gone != 0) settle_shares(file_, me_.rank, 0);
}

}  // namespace hoppath
