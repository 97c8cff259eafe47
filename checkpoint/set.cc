/*
 * Writes, reads back and prunes the files of a save that is spread over the ranks of a job, and
 * decides whether a resume may go on from them. On a save, what write_set_share wrote is condensed
 * by saved_share and gathered into write_set_manifest; settle_shares belongs after the manifest's
 * commit, since it deletes the shares an older manifest needs. On a resume, read_set_manifest
 * yields the manifest, expected_share cuts one record per rank from it, load_set_share turns that
 * record into a status, and decide_set judges the statuses together. No state is kept here between
 * calls: the manifest and the fixed-size records carry everything, so the caller must keep the
 * order.
 */
#include "checkpoint/set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "checkpoint/buckets_file.h"
#include "checkpoint/check.h"
#include "checkpoint/random.h"
#include "checkpoint/reader.h"
#include "checkpoint/temp.h"
#include "report/grouped.h"

namespace hoppath {
namespace {

// share_path builds names from these and share_save_of parses them back. With either one changed,
// shares already on a disk would be neither found by a resume nor removed by settle_shares.
constexpr char kSaveInfix[] = ".save-";
constexpr char kRankInfix[] = ".rank-";

std::string ranks_text(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " rank" : " ranks");
}

// Pads to eight digits, so 48879 gives 0x0000beef; the ten characters and the terminator fit in
// buf.
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// The save number of a name in FILE's folder that is rank's share, or of its temporary file;
// 0 for any other name. Only the digits share_path writes count: no sign, no leading zero.
uint64_t share_save_of(const std::string& file, int rank, const std::string& name) {
  // For FILE "run" and rank 3, "run.save-12.rank-3" gives 12, while "run.save-012.rank-3" and
  // "run.save-12.rank-30" give 0. The caller deletes by this answer, so a doubtful name must come
  // out as 0.
  const std::string prefix = base_of(file) + kSaveInfix;
  if (!name.starts_with(prefix)) return 0;
  // Twenty digits are enough for the largest uint64_t.
  size_t at = prefix.size(), end = at;
  while (end < name.size() && end - at < 20 && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == at || name[at] == '0') return 0;
  const uint64_t save = std::strtoull(name.substr(at, end - at).c_str(), nullptr, 10);
  // strtoull clamps a number that is too large, so twenty nines come back as 18446744073709551615;
  // printing the value again and comparing it with the digits rejects such a name.
  if (save == 0 || name.compare(at, end - at, std::to_string(save)) != 0) return 0;
  // The whole name is rebuilt and compared, not just its start, so rank 1 does not claim the
  // shares of rank 12.
  const std::string share = prefix + std::to_string(save) + kRankInfix + std::to_string(rank);
  if (name == share || is_checkpoint_temp(share, name)) return save;
  return 0;
}

// Cuts the reason to 1023 bytes, so that the terminator fits and the record keeps its fixed size
// on its way to rank 0.
void set_reason(share_status* s, const std::string& why) {
  const size_t n = std::min(why.size(), kShareReasonSize - 1);
  std::memcpy(s->reason, why.data(), n);
  s->reason[n] = '\0';
}

// Why a share that reads back whole is not the one the manifest names, or "".
std::string share_problem(const buckets_header& h, const checkpoint_key& want,
                          const share_expected& e, const set_rank& me, int n) {
  // The checks run from the broadest mismatch to the narrowest, and the first one that fails gives
  // the reason: a share of another run is reported as that, not as a wrong checksum.
  std::string why;
  if (check_key(h, want, &why) != check_result::same_run) return why;
  if (h.ranks != e.ranks || h.rank != e.rank) {
    return "it is the share of rank " + std::to_string(h.rank) + " of " + std::to_string(h.ranks);
  }
  // The path read already carries e.save, so a different number in the header means that the
  // file's name and its content disagree.
  if (h.save < e.save) {
    return "it is of save " + std::to_string(h.save) + ", older than the manifest's save " +
           std::to_string(e.save);
  }
  if (h.save > e.save) {
    return "it is of save " + std::to_string(h.save) + ", newer than the manifest's save " +
           std::to_string(e.save) + ", which a job that stopped during a save leaves";
  }
  // Save numbers start from 1 in each fresh run, so two jobs can both have a save 5; the job id
  // separates them once the numbers agree.
  if (h.job != e.job) {
    return "it is of another job's save " + std::to_string(h.save) +
           " than the manifest (a mix of two saves)";
  }
  if (h.lo != static_cast<uint32_t>(me.lo) || h.hi != static_cast<uint32_t>(me.hi)) {
    return "it holds buckets " + std::to_string(h.lo) + " to " + std::to_string(h.hi) +
           ", and rank " + std::to_string(me.rank) + " owns " + std::to_string(me.lo) + " to " +
           std::to_string(me.hi);
  }
  if (h.table_count != static_cast<uint32_t>(n)) {
    return "it holds " + std::to_string(h.table_count) + " tables for its " + std::to_string(n) +
           " functions";
  }
  if (h.tours != e.tours || h.derivatives != e.derivatives) {
    return "its tour count " + grouped(h.tours) + " is not the manifest's " + grouped(e.tours);
  }
  // The fields compared above could all match in a file with other counters; the size and crc32
  // tie the share to the very bytes the manifest recorded.
  if (h.file_size != e.size || h.file_checksum != e.checksum) {
    return "it is not the share the manifest records (" + grouped(h.file_size) + " bytes, crc32 " +
           hex(h.file_checksum) + "; the manifest's " + grouped(e.size) + " bytes, crc32 " +
           hex(e.checksum) + ")";
  }
  return "";
}

// Why the manifest's shares do not cover every bucket once, in rank order, or "".
std::string cover_problem(const manifest& m) {
  // next is the first bucket not yet covered, and each share must start exactly there. Shares 0 to
  // 10 and 12 to 20 fail at rank 1, as 12 is not 10; an overlap fails the same way. An empty
  // share, with lo equal to hi, passes.
  uint32_t next = 0;
  for (size_t r = 0; r < m.shares.size(); ++r) {
    const share_record& s = m.shares[r];
    if (s.lo != next || s.hi < s.lo || s.hi > static_cast<uint32_t>(kBuckets)) {
      return "its share of rank " + std::to_string(r) + " holds buckets " + std::to_string(s.lo) +
             " to " + std::to_string(s.hi) + ", not from " + std::to_string(next);
    }
    next = s.hi;
  }
  // Shares that follow on without a gap may still stop short of the last bucket.
  if (next != static_cast<uint32_t>(kBuckets)) {
    return "its shares hold buckets 0 to " + std::to_string(next) + " of " +
           std::to_string(kBuckets);
  }
  return "";
}

}  // namespace

std::string share_path(const std::string& file, uint64_t save, int rank) {
  return file + kSaveInfix + std::to_string(save) + kRankInfix + std::to_string(rank);
}

std::string share_lock_name(const std::string& file, int rank) {
  return rank == 0 ? file : file + kRankInfix + std::to_string(rank);
}

uint64_t new_job_id() {
  return random_word();
}

bool write_set_share(const std::string& file, const checkpoint_key& key, const set_rank& me,
                     uint64_t save, uint64_t tours, uint64_t derivatives, const slot_table* tables,
                     int n, written_checkpoint* w, std::string* error) {
  buckets_header h;
  // Assigns only the key part of the header; the fields that place the share in its save and job
  // are filled in below.
  static_cast<checkpoint_key&>(h) = key;
  h.job = me.job;
  h.save = save;
  h.ranks = static_cast<uint32_t>(me.ranks);
  h.rank = static_cast<uint32_t>(me.rank);
  h.lo = static_cast<uint32_t>(me.lo);
  h.hi = static_cast<uint32_t>(me.hi);
  h.tours = tours;
  h.derivatives = derivatives;
  return write_buckets_file(share_path(file, save, me.rank), h, tables, n, w, error);
}

share_saved saved_share(const written_checkpoint& w, commit_result r, const set_rank& me) {
  share_saved s;
  // in_place_unflushed gives 0 as well as failed, which makes write_set_manifest give up the save.
  s.on_disk = r == commit_result::done ? 1 : 0;
  s.lo = static_cast<uint32_t>(me.lo);
  s.hi = static_cast<uint32_t>(me.hi);
  s.checksum = w.checksum;
  // The size includes the four checksum bytes at the file's end, while the checksum covers only
  // the bytes before them.
  s.size = w.size;
  return s;
}

bool write_set_manifest(const std::string& file, const checkpoint& c, const set_rank& me,
                        uint64_t save, const slot_table* tables, int n, const share_saved* shares,
                        written_checkpoint* w, std::string* error) {
  manifest m;
  static_cast<checkpoint&>(m) = c;
  m.job = me.job;
  m.save = save;
  // Records are appended in rank order because a share's index is its rank: expected_share looks
  // it up that way. A share that is not on the disk returns before any manifest file is created.
  for (int r = 0; r < me.ranks; ++r) {
    if (shares[r].on_disk == 0) {
      *error = "the share of rank " + std::to_string(r) + " is not on the disk";
      return false;
    }
    m.shares.push_back({shares[r].lo, shares[r].hi, shares[r].size, shares[r].checksum});
  }
  return write_manifest(file, m, tables, n, w, error);
}

int settle_shares(const std::string& file, int rank, uint64_t keep) {
  const std::string folder = folder_of(file);
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    const uint64_t save = share_save_of(file, rank, e->d_name);
    // 0 stands for a name that is not this rank's share. As saves count from 1, a keep of 0
    // matches none of them and every share of this rank goes.
    if (save == 0 || save == keep) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a symbolic link or a folder that bears a share's name is
    // left alone.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

load_result read_set_manifest(const std::string& file, const checkpoint_key& want, int ranks,
                              manifest* m, slot_table* tables, int n, std::string* reason) {
  const load_result r = read_manifest(file, m, tables, n, reason);
  if (r == load_result::refused) advise_unread(file, reason);
  // A missing manifest also leaves here, and without advice, as it is no error: the run starts
  // from the beginning.
  if (r != load_result::loaded) return r;
  if (const check_result k = check_key(*m, want, reason); k != check_result::same_run) {
    return advise_checked(k, file, reason);
  }
  if (m->table_count != static_cast<uint32_t>(n)) {
    *reason = "it holds " + std::to_string(m->table_count) + " tables for its " +
              std::to_string(n) + " functions" + state_advice(file);
    return load_result::refused;
  }
  // The count must match before any share is handed out: expected_share indexes shares by rank
  // without a check of its own.
  if (m->shares.size() != static_cast<size_t>(ranks)) {
    const std::string saved = std::to_string(m->shares.size());
    *reason = "saved by " + ranks_text(m->shares.size()) + ", and this job has " +
              std::to_string(ranks) + "; run it on " + saved + " (mpirun -np " + saved +
              "), or remove " + file + " to start the run again";
    return load_result::refused;
  }
  if (const std::string why = cover_problem(*m); !why.empty()) {
    *reason = why + state_advice(file);
    return load_result::refused;
  }
  return load_result::loaded;
}

share_expected expected_share(const manifest& m, int rank) {
  share_expected e;
  e.job = m.job;
  e.save = m.save;
  e.tours = m.tours;
  e.derivatives = m.derivatives;
  e.ranks = static_cast<uint32_t>(m.shares.size());
  e.rank = static_cast<uint32_t>(rank);
  const share_record& s = m.shares[static_cast<size_t>(rank)];
  e.lo = s.lo;
  e.hi = s.hi;
  e.size = s.size;
  e.checksum = s.checksum;
  return e;
}

share_status load_set_share(const std::string& file, const checkpoint_key& want,
                            const share_expected& e, const set_rank& me, slot_table* tables,
                            int n) {
  share_status s;
  // Checked before the file is opened, so on this path the tables are still untouched. On the
  // refusals further down they may already hold counters from the share.
  if (e.lo != static_cast<uint32_t>(me.lo) || e.hi != static_cast<uint32_t>(me.hi)) {
    // The manifest shares the buckets otherwise than this job: its share is not read.
    set_reason(&s, "it was saved for buckets " + std::to_string(e.lo) + " to " +
                       std::to_string(e.hi) + ", and rank " + std::to_string(me.rank) + " owns " +
                       std::to_string(me.lo) + " to " + std::to_string(me.hi));
    return s;
  }
  buckets_header h;
  std::string reason;
  const load_result r = read_buckets_file(share_path(file, e.save, me.rank), me.lo, me.hi, &h,
                                          tables, n, s.counts, &reason);
  if (r == load_result::missing) {
    // A status has three outcomes: ok set, missing set, or neither, with the text in reason.
    s.missing = 1;
    return s;
  }
  if (r == load_result::refused) {
    set_reason(&s, reason);
    return s;
  }
  if (const std::string why = share_problem(h, want, e, me, n); !why.empty()) {
    set_reason(&s, why);
    return s;
  }
  s.ok = 1;
  return s;
}

load_result decide_set(const std::string& file, const checkpoint_key& want, manifest* m,
                       const slot_table* tables, int n, const share_status* statuses,
                       std::string* reason) {
  const size_t ranks = m->shares.size();
  for (size_t r = 0; r < ranks; ++r) {
    const share_status& s = statuses[r];
    // Stops at the lowest rank that failed, so one share is named even if several are bad.
    if (s.ok != 0) continue;
    const std::string rank = std::to_string(r);
    const std::string share = "the share of rank " + rank + " of " + std::to_string(ranks) + ", " +
                              share_path(file, m->save, static_cast<int>(r));
    if (s.missing != 0) {
      *reason = share + ", is missing; put it there on the machine rank " + rank +
                " runs on (copied from the one it was saved on), or remove " + file +
                " to start the run again";
    } else {
      *reason = share + ": " + std::string(s.reason, strnlen(s.reason, kShareReasonSize)) +
                "; put the share rank " + rank + " saved with " + file +
                " in its place, or remove " + file + " to start the run again";
    }
    return load_result::refused;
  }
  // Adds up each function's counts over all ranks, since rank 0's tables hold the counters of its
  // own buckets only. n must not exceed kMaxFunctions, the length of both arrays.
  table_count counts[kMaxFunctions];
  for (size_t r = 0; r < ranks; ++r) {
    for (int f = 0; f < n; ++f) counts[f] = merged(counts[f], statuses[r].counts[f]);
  }
  // check_state is given the summed counts, so the manifest's figures are held to the whole run
  // and not to one rank's part.
  return advise_checked(check_state(m, want, tables, counts, n, reason), file, reason);
}

}  // namespace hoppath
