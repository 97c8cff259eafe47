// Messages as another rank may send them: read record by record, as the link reads them, and
// each record of rooms decoded. A malformed record is refused with a reason; nothing is read
// past the message (AddressSanitizer). A record of rooms that decodes is coded again from what
// it decoded to and must decode to the same rooms: the coding and its reader agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "collisions/slot_table.h"
#include "mpi/coded.h"
#include "mpi/records.h"

namespace {

using rooms = std::map<int, std::vector<uint16_t>>;

bool decode(const hoppath::record& r, rooms* out, const char** why) {
  return hoppath::read_rooms(
      r, [&](int b, const char**) { return &(*out)[b]; }, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hoppath;
  const size_t n = size / 4;
  std::vector<uint32_t> words(n);
  if (n != 0) std::memcpy(words.data(), data, 4 * n);
  size_t at = 0;
  while (at < n) {
    record r;
    const char* why = "";
    if (!read(words.data(), n, &at, &r, &why)) {
      if (*why == '\0') std::abort();  // refused without a reason
      return 0;
    }
    if (r.kind != kDirect && r.kind != kKeys) continue;
    rooms got;
    if (!decode(r, &got, &why)) {
      if (*why == '\0') std::abort();
      continue;
    }
    std::vector<uint32_t> again;
    const size_t begun = begin_rooms(again, r.kind, r.interval, static_cast<int>(r.table));
    room_writer w(&again);
    for (const auto& [b, v] : got) {
      if (b < 0 || b >= kBuckets || v.empty()) std::abort();
      for (size_t k = 1; k < v.size(); ++k) {
        if (v[k - 1] > v[k]) std::abort();  // a room decodes sorted
      }
      w.add(b, v.data(), static_cast<uint32_t>(v.size()));
    }
    w.finish();
    end_rooms(again, begun, w.rooms(), w.values());
    size_t at_again = 0;
    record r2;
    rooms twice;
    if (!read(again.data(), again.size(), &at_again, &r2, &why) || !decode(r2, &twice, &why) ||
        twice != got) {
      std::abort();
    }
  }
  return 0;
}
