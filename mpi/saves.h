// hoppath-mpi's checkpoints: a share of the tables per rank and a manifest on rank 0 that ties
// one save's shares together (checkpoint/set.h), saved and resumed by every rank in step.
//
// A save comes at a report moment, once the fold has brought every rank to it, and is done
// before any rank counts past it: rank 0 says whether one is due (so that every rank agrees
// whatever its clock says), every rank writes its share and puts it in place, rank 0 gathers
// what each wrote, puts the manifest in place and says whether it is, and every rank removes
// the shares the manifest no longer names. The collectives between the steps run on the thread
// that owns MPI (mpi_engine::on_mpi_thread); the files are written by the thread that finished the
// report. A resume reads everything on every rank before anything is used, and all ranks go on or
// none.
#ifndef HOPPATH_MPI_SAVES_H_
#define HOPPATH_MPI_SAVES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "checkpoint/format.h"
#include "checkpoint/set.h"
#include "driver/run.h"
#include "engine/save_policy.h"
#include "engine/saver.h"

namespace hoppath {

class mpi_engine;

class rank_saves : public checkpoint_keeper, public saver {
 public:
  // For the rank of MPI_COMM_WORLD that calls it, saving what `engine` counts; locked() runs
  // once this rank holds its lock.
  explicit rank_saves(mpi_engine& engine, void (*locked)() = nullptr);
  ~rank_saves() override;

  int open(const std::string& file, std::string* line) override;
  saver* start(const checkpoint_key& key, uint64_t every, const table_set& tables) override;
  load_result load(const checkpoint_key& key, table_set& tables, checkpoint* c,
                   std::string* reason) override;
  void end() override;

  void checksum_with(job_pool* workers) override { workers_ = workers; }
  // Rank 0's clock decides, for every rank.
  bool due(uint64_t tours, uint64_t target) override;
  void after_report(const int32_t* squares, uint64_t tours, uint64_t derivatives,
                    uint64_t target) override;

 private:
  void warn(const std::string& line) const;

  mpi_engine& engine_;
  void (*const locked_)();
  std::string file_;
  checkpoint_key key_;
  set_rank me_;
  const table_set* tables_ = nullptr;  // the run's, given at start
  job_pool* workers_ = nullptr;
  bool recording_ = false;
  std::string output_;               // rank 0's standard output so far
  uint64_t kept_ = 0;                // the save the manifest names: 0 for none
  uint64_t next_ = 1;                // the next save's number
  std::optional<save_clock> clock_;  // from start
  kill_after_save kill_;
  bool ended_ = false;
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_SAVES_H_
