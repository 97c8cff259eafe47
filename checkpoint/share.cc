/*
 * Writes one rank's range of counter slots, [lo, hi) of each table, as a file, and reads it back.
 * write_share puts the header and then the tables into a plan that write_planned writes out;
 * read_share takes the fields in the same order, so a change to the layout must be made in both
 * and in share_size. A result of loaded doesn't mean the tables were filled: the caller must also
 * compare the header.
 */
#include "checkpoint/share.h"

#include <memory>

#include "checkpoint/check.h"
#include "checkpoint/plan.h"
#include "checkpoint/reader.h"

namespace hoppath {
namespace {

uint64_t share_size(const share_header& h, const slot_table* tables, int n) {
  file_plan sizes;  // the small fields only: what they take is what put_key writes
  sizes.put_key(h);
  // Besides the magic and the key, the fixed fields take 4 + 8 + 8 + 8 + 4 * 4 + 8 + 8 + 4 = 64
  // bytes.
  uint64_t size = sizeof kShareMagic + 4 + 8 + sizes.size() + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 8 + 4;
  for (int f = 0; f < n; ++f) {
    size += 1;
    if (tables[f].packed) size += h.hi - h.lo;
    for_each_part(tables[f], h.lo, h.hi, [&](uint8_t*, size_t bytes) { size += bytes; });
  }
  // The last 4 bytes are the checksum, which write_share doesn't put itself.
  return size + 4;
}

}  // namespace

bool write_share(const std::string& path, const share_header& h, const slot_table* tables, int n,
                 written_checkpoint* w, std::string* error) {
  file_plan s;
  s.put(kShareMagic, sizeof kShareMagic);
  s.put32(kShareVersion);
  s.put64(share_size(h, tables, n));
  s.put_key(h);
  s.put64(h.job);
  s.put64(h.save);
  s.put32(h.ranks);
  s.put32(h.rank);
  s.put32(h.lo);
  s.put32(h.hi);
  s.put64(h.tours);
  s.put64(h.derivatives);
  s.put32(static_cast<uint32_t>(n));
  for (int f = 0; f < n; ++f) {
    const slot_table& t = tables[f];
    s.put8(t.packed ? 1 : 0);
    if (t.packed) s.put(t.carried + h.lo, h.hi - h.lo);
    for_each_part(t, h.lo, h.hi, [&](const uint8_t* p, size_t bytes) { s.put(p, bytes); });
  }
  return write_planned(path, s, w, error);
}

load_result read_share(const std::string& path, int lo, int hi, share_header* h, slot_table* tables,
                       int n, uint32_t* sums, std::string* reason) {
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
  // When these differ, tables and sums stay untouched, yet an intact file still returns loaded
  // with its own lo, hi and table_count in h.
  const bool ours = h->lo == static_cast<uint32_t>(lo) && h->hi == static_cast<uint32_t>(hi) &&
                    h->table_count == static_cast<uint32_t>(n);
  if (!ours) {
    // Another rank's share, or one saved with other functions added: read on for the
    // checksum, so that it can be blamed once the file is known to be whole.
    if (in->left() > 4) in->skip(in->left() - 4);
  }
  for (int f = 0; ours && f < n && in->problem().empty(); ++f) {
    slot_table& t = tables[f];
    if (in->get8() != (t.packed ? 1 : 0)) {
      in->set_problem("its tables are laid out for the other engine");
      break;
    }
    if (t.packed) {
      in->get(t.carried + lo, hi - lo);
      for (int b = lo; b < hi; ++b) {
        // A carry mark above the top level can't be a real count's, so it is refused as
        // corruption.
        if (t.carried[b] > kCarriedToTop)
          in->set_problem(std::string("checksum mismatch ") + kCorrupted);
      }
    }
    for_each_part(t, lo, hi, [&](uint8_t* p, size_t bytes) { in->get(p, bytes); });
  }
  h->file_size = in->length();
  h->file_checksum = in->checksum();
  // The tables are already overwritten by now, so after a refusal their contents must not be used.
  if (!in->sealed()) {
    *reason = in->problem();
    return load_result::refused;
  }
  for (int f = 0; ours && f < n; ++f) sums[f] = counter_sum(tables[f], lo, hi);
  return load_result::loaded;
}

}  // namespace hoppath
