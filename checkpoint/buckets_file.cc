/*
 * Saves and restores one rank's buckets of every table, behind a header that names the run, the
 * save and the bucket range. Writing lays the fields out in a file_plan, which write_planned turns
 * into the file. Reading takes them back from a source in the same order and recounts the counters
 * once the file is sealed.
 */
#include "checkpoint/buckets_file.h"

#include <memory>

#include "checkpoint/check.h"
#include "checkpoint/plan.h"
#include "checkpoint/reader.h"
#include "checkpoint/recount.h"

namespace hoppath {
bool write_buckets_file(const std::string& path, const buckets_header& h, const slot_table* tables,
                        int n, written_checkpoint* w, std::string* error) {
  // The puts here and the gets in read_buckets_file must agree in order and width.
  file_plan s;
  plan_file(s, kShareMagic, kShareVersion, [&](file_plan& body) {
    body.put_key(h);
    body.put64(h.job);
    body.put64(h.save);
    body.put32(h.ranks);
    body.put32(h.rank);
    body.put32(h.lo);
    body.put32(h.hi);
    body.put64(h.tours);
    body.put64(h.derivatives);
    body.put32(static_cast<uint32_t>(n));
    for (int f = 0; f < n; ++f) {
      body.put_table(tables[f], {false, true}, static_cast<int>(h.lo), static_cast<int>(h.hi));
    }
  });
  return write_planned(path, s, w, error);
}

load_result read_buckets_file(const std::string& path, int lo, int hi, buckets_header* h,
                              slot_table* tables, int n, table_count* counts, std::string* reason) {
  std::unique_ptr<source> in;
  const load_result r =
      open_saved(path, kShareMagic, kShareVersion, "a checkpoint's share", &in, reason);
  if (r != load_result::loaded) return r;
  in->get_key(h);
  h->job = in->get64();
  h->save = in->get64();
  h->ranks = in->get32();
  h->rank = in->get32();
  h->lo = in->get32();
  h->hi = in->get32();
  h->tours = in->get64();
  h->derivatives = in->get64();
  h->table_count = in->get32();
  const bool ours = h->lo == static_cast<uint32_t>(lo) && h->hi == static_cast<uint32_t>(hi) &&
                    h->table_count == static_cast<uint32_t>(n);
  // With 100 bytes left, 96 are skipped and the crc32's 4 remain for sealed().
  if (!ours) {
    // Another rank's share, or one saved with other functions added: read on for the
    // checksum, so that it can be blamed once the file is known to be whole.
    if (in->left() > 4) in->skip(in->left() - 4);
  }
  // Counters land in the caller's tables before the checksum is checked, so a refused file can
  // leave them partly overwritten.
  for (int f = 0; ours && f < n; ++f) {
    if (!in->get_table(tables[f], {false, true}, lo, hi)) break;
  }
  h->file_size = in->length();
  h->file_checksum = in->checksum();
  if (!in->sealed()) {
    *reason = in->problem();
    return load_result::refused;
  }
  // For another share, counts stays untouched although the result is loaded, so callers must
  // compare *h.
  for (int f = 0; ours && f < n; ++f) counts[f] = recount(tables[f], lo, hi, h->pairs);
  return load_result::loaded;
}

}  // namespace hoppath
