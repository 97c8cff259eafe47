#include "checkpoint/load.h"

#include <memory>

#include "checkpoint/check.h"
#include "checkpoint/reader.h"

namespace hoppath {
namespace {

// What follows the header, up to the checksum. Structure is checked as it comes so that a
// damaged field cannot steer the reading outside the tables; a damaged value is left to the
// checksum.
void get_body(source& in, checkpoint* c, slot_table* tables, int n) {
  in.get_key(c);
  if (!in.problem().empty()) return;
  c->tours = in.get64();
  c->derivatives = in.get64();
  for (int i = 0; i < 64; ++i) c->last_tour[i] = in.get8();
  c->table_count = in.get32();
  if (c->table_count != static_cast<uint32_t>(n)) {
    // Saved with other functions added, most likely: read on for the checksum, so that the
    // arguments can be blamed once the file is known to be whole.
    if (in.left() > 4) in.skip(in.left() - 4);
    return;
  }
  for (int f = 0; f < n; ++f) {
    if (!in.get_table(tables[f], kWholeTable)) return;
  }
  const uint64_t output_size = in.get64();
  if (output_size > in.left()) {
    in.set_problem(std::string("a length in it runs past its end ") + kCorrupted);
    return;
  }
  c->output.resize(output_size);
  in.get(c->output.data(), output_size);
}

load_result refuse(const std::string& why, std::string* reason) {
  *reason = why;
  return load_result::refused;
}

}  // namespace

// A refused checkpoint is the only state of the run there is, so it is the user's to remove.
// Only one of another build or format version may still be read, by the build that wrote it;
// one damaged, or whole but no run's state, was changed after it was written.
std::string damaged_advice(const std::string& path) {
  return "; to start the run again remove " + path;
}
std::string state_advice(const std::string& path) {
  return "; the file was changed after it was written: to start the run again remove " + path;
}
std::string other_build_advice(const std::string& path) {
  return "; resume it with the build that wrote it, or remove " + path + " to start the run again";
}

load_result read_checkpoint(const std::string& path, checkpoint* c, slot_table* tables, int n,
                            std::string* reason) {
  std::unique_ptr<source> in;
  const load_result r =
      open_saved(path, kCheckpointMagic, kCheckpointVersion, "a checkpoint", &in, reason);
  if (r != load_result::loaded) return r;
  get_body(*in, c, tables, n);
  if (!in->sealed()) return refuse(in->problem(), reason);
  return load_result::loaded;
}

void advise_unread(const std::string& path, std::string* reason) {
  if (is_damage(*reason)) {
    *reason += damaged_advice(path);
  } else if (reason->starts_with("format version")) {
    *reason += other_build_advice(path);
  }
}

load_result advise_checked(check_result r, const std::string& path, std::string* reason) {
  switch (r) {
    case check_result::same_run:
      return load_result::loaded;
    case check_result::other_build:
      *reason += other_build_advice(path);
      break;
    case check_result::other_run:
      break;
    case check_result::not_a_state:
      *reason += state_advice(path);
      break;
  }
  return load_result::refused;
}

load_result load_checkpoint(const std::string& path, const checkpoint_key& want, checkpoint* c,
                            slot_table* tables, int n, std::string* reason) {
  const load_result r = read_checkpoint(path, c, tables, n, reason);
  if (r == load_result::refused) advise_unread(path, reason);
  if (r != load_result::loaded) return r;
  return advise_checked(check_checkpoint(c, want, tables, n, reason), path, reason);
}

}  // namespace hoppath
