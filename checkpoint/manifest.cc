/*
 * Lays out a manifest for writing and reads it back, field by field in the same order: a change to
 * plan_body needs its counterpart in read_manifest. Writing fills a file_plan that write_planned
 * takes over; reading draws on a source that open_saved has led past the header. The source keeps
 * its first problem and reads nothing after it, so plain numbers are taken unchecked and sealed()
 * decides at the end. Until read_manifest returns loaded, what lies in *m and the tables is
 * unproven.
 */
#include "checkpoint/manifest.h"

#include <memory>

#include "checkpoint/plan.h"
#include "checkpoint/reader.h"

namespace hoppath {
namespace {

constexpr uint64_t kRecordBytes = 4 + 4 + 8 + 4;

void plan_body(file_plan& s, const manifest& m, const slot_table* tables, int n) {
  s.put_key(m);
  s.put64(m.job);
  s.put64(m.save);
  s.put64(m.tours);
  s.put64(m.derivatives);
  for (int i = 0; i < 64; ++i) s.put8(static_cast<uint8_t>(m.last_tour[i]));
  s.put32(static_cast<uint32_t>(n));
  // Report figures without counters: 13 bytes a table, one for the layout and three u32.
  for (int f = 0; f < n; ++f) s.put_table(tables[f], {true, false});
  s.put64(m.output.size());
  s.put(m.output.data(), m.output.size());
  s.put32(static_cast<uint32_t>(m.shares.size()));
  for (const share_record& r : m.shares) {
    s.put32(r.lo);
    s.put32(r.hi);
    s.put64(r.size);
    s.put32(r.checksum);
  }
}

}  // namespace

bool write_manifest(const std::string& path, const manifest& m, const slot_table* tables, int n,
                    written_checkpoint* w, std::string* error) {
  file_plan s;
  plan_file(s, kManifestMagic, kManifestVersion,
            [&](file_plan& body) { plan_body(body, m, tables, n); });
  return write_planned(path, s, w, error);
}

load_result read_manifest(const std::string& path, manifest* m, slot_table* tables, int n,
                          std::string* reason) {
  std::unique_ptr<source> in;
  const load_result r =
      open_saved(path, kManifestMagic, kManifestVersion, "a checkpoint's manifest", &in, reason);
  if (r != load_result::loaded) return r;
  const std::string corrupted = std::string("a length in it runs past its end ") + kCorrupted;
  in->get_key(m);
  m->job = in->get64();
  m->save = in->get64();
  m->tours = in->get64();
  m->derivatives = in->get64();
  for (int i = 0; i < 64; ++i) m->last_tour[i] = in->get8();
  m->table_count = in->get32();
  if (m->table_count != static_cast<uint32_t>(n)) {
    // Saved with other functions added, most likely: read on for the checksum, so that the
    // arguments can be blamed once the file is known to be whole.
    if (in->left() > 4) in->skip(in->left() - 4);
  } else {
    for (int f = 0; f < n; ++f) {
      if (!in->get_table(tables[f], {true, false})) break;
    }
    const uint64_t output_size = in->get64();
    // Checked before the resize, so that a damaged length cannot ask for memory the file could
    // never fill.
    if (output_size > in->left()) in->set_problem(corrupted);
    if (in->problem().empty()) {
      m->output.resize(output_size);
      in->get(m->output.data(), output_size);
    }
    const uint32_t ranks = in->get32();
    // With 104 bytes left, 5 records of 20 fit and a count of 6 is refused.
    if (ranks > in->left() / kRecordBytes) in->set_problem(corrupted);
    if (in->problem().empty()) m->shares.resize(ranks);
    for (share_record& s : m->shares) {
      s.lo = in->get32();
      s.hi = in->get32();
      s.size = in->get64();
      s.checksum = in->get32();
    }
  }
  // Also where every problem met above comes out, those of the loops included.
  if (!in->sealed()) {
    *reason = in->problem();
    return load_result::refused;
  }
  return load_result::loaded;
}

}  // namespace hoppath
