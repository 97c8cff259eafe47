// A run's saves as the engines make them (engine/checkpoints.h): written on the run's thread
// with the pool's workers checksumming beside it, committed by a thread of their own while the
// run goes on changing its tables. The file that stays is the state at the last save, whole.
// The ThreadSanitizer build runs this too.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/out.h"
#include "base/pool.h"
#include "checkpoint/load.h"
#include "collisions/slot_table.h"
#include "engine/checkpoints.h"
#include "report/moment.h"
#include "tests/checkpoint_files.h"

namespace hoppath {
namespace {

TEST(CheckpointSaves, TheLastSaveStaysWholeWhileTheRunGoesOn) {
  job_pool workers;
  ASSERT_EQ(workers.start(3), 3);
  const std::string path =
      ::testing::TempDir() + "checkpoint_saves_" + std::to_string(getpid()) + ".ckpt";
  void* p = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  table_set tables;
  tables[0].slots = static_cast<uint32_t*>(p);
  tables[0].packed = true;
  tables.in_use = 1;
  const uint64_t tours_target = 0;
  checkpoint_key key;
  key.start = {1};
  key.program = "hoppath test";
  out_writer out(1);
  auto saves = std::make_unique<checkpoints>(path, key, 0, tables, out);
  saves->checksum_with(&workers);
  int32_t squares[64];
  for (int i = 0; i < 64; ++i) squares[i] = i + 1;
  auto* low = static_cast<uint8_t*>(p);
  for (int save = 1; save <= 3; ++save) {
    // What the run counted up to this report moment, then the save.
    const uint64_t tours = uint64_t(save) * kToursPerReport;
    const uint64_t derivatives = tours * 64;
    for (size_t i = 0; i < kSlots; i += 4096) low[i] = static_cast<uint8_t>(save * 10 + i % 7);
    saves->after_report(squares, tours, derivatives, tours_target);
    // The run goes on at once, changing its counters while the save is committed; the last
    // save's file holds what they were at its moment.
    for (size_t i = 1; i < kSlots; i += 4096) low[i] = static_cast<uint8_t>(save);
  }
  saves->finish();

  void* q = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(q, MAP_FAILED);
  slot_table back = {};
  back.slots = static_cast<uint32_t*>(q);
  back.packed = true;
  checkpoint c;
  std::string reason;
  // Made-up counters, read back whole (no run's state: check_checkpoint is not asked).
  ASSERT_EQ(read_checkpoint(path, &c, &back, 1, &reason), load_result::loaded) << reason;
  EXPECT_EQ(c.tours, 3 * kToursPerReport);
  auto* saved = static_cast<uint8_t*>(q);
  for (size_t i = 0; i < kSlots; i += 4096) {
    ASSERT_EQ(saved[i], static_cast<uint8_t>(30 + i % 7)) << i;
    // Changed after the third save only: as the second left it.
    ASSERT_EQ(saved[i + 1], 2) << i;
  }
  EXPECT_EQ(testing::temps_of(path).size(), 0u);
  saves.reset();
  unlink(path.c_str());
  munmap(p, kTableBytes);
  munmap(q, kTableBytes);
}

}  // namespace
}  // namespace hoppath
