/*
 * Builds and parses the word records that ranks exchange. Each writer appends a head word holding
 * the kind, then its fields, and patches the length into the head once the record is complete.
 * read() goes the other way: it checks the head, then the fixed fields, then that the counts
 * account for the whole length, and leaves the payload in the message. Rooms go through a second
 * step, read_rooms(), which relies on the counts read() has accepted. The writers and read() share
 * one layout, so a change to a field must be made in both and in kFixed.
 */
#include "mpi/records.h"

#include <cstring>

#include "collisions/slot_table.h"
#include "hashing/added.h"
#include "mpi/coded.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

// The largest length that fits in the 24 bits above the kind.
constexpr uint32_t kMaxWords = (uint32_t{1} << 24) - 1;

// Header and fixed fields of each kind, in words.
constexpr uint32_t kFixed[kKinds] = {0, 6, 6, 4, 3, 2, 5, 1, 6, 7, 4, 4};

// Returns an index rather than a pointer, since the vector may move as the record grows.
size_t begin(std::vector<uint32_t>& w, record_kind kind) {
  w.push_back(kind);
  return w.size() - 1;
}

// Call once per record: the length is ORed over bits still zero. An ask (kind 5) of two words gets
// the head 5 | 2 << 8 = 517.
void end(std::vector<uint32_t>& w, size_t at) {
  w[at] |= static_cast<uint32_t>(w.size() - at) << 8;
}

void put64(std::vector<uint32_t>& w, uint64_t v) {
  w.push_back(static_cast<uint32_t>(v));
  w.push_back(static_cast<uint32_t>(v >> 32));
}

uint64_t get64(const uint32_t* w) {
  return uint64_t{w[0]} | uint64_t{w[1]} << 32;
}

// The words must start at zero because put_bytes ORs into them. The pointer holds only until w
// next grows.
uint32_t* packed(std::vector<uint32_t>& w, uint32_t words) {
  const size_t at = w.size();
  w.resize(at + words, 0);
  return w.data() + at;
}

// Four squares to a word, the first in the lowest byte: 1, 2, 3, 4 make 0x04030201. Five squares
// take two words, the last three bytes zero.
void put_bytes(std::vector<uint32_t>& w, const int32_t* squares, int32_t n) {
  uint32_t* to = packed(w, (static_cast<uint32_t>(n) + 3) / 4);
  for (int32_t k = 0; k < n; ++k)
    to[k / 4] |= static_cast<uint32_t>(squares[k] & 0xff) << (8 * (k % 4));
}

}  // namespace

// The two zeros hold the places of the room and value counts, known only once the rooms are
// written; end_rooms fills them at at + 4 and at + 5.
size_t begin_rooms(std::vector<uint32_t>& w, record_kind kind, uint64_t m, int table) {
  const size_t at = begin(w, kind);
  put64(w, m);
  w.push_back(static_cast<uint32_t>(table));
  w.push_back(0);
  w.push_back(0);
  return at;
}

void end_rooms(std::vector<uint32_t>& w, size_t at, uint32_t rooms, uint64_t values) {
  w[at + 4] = rooms;
  w[at + 5] = static_cast<uint32_t>(values);
  end(w, at);
}

void put_named(std::vector<uint32_t>& w, record_kind kind, uint64_t m, const uint64_t* named,
               uint32_t n) {
  const size_t at = begin(w, kind);
  put64(w, m);
  w.push_back(n);
  for (uint32_t k = 0; k < n; ++k) put64(w, named[k]);
  end(w, at);
}

void put_shipped(std::vector<uint32_t>& w, uint64_t m) {
  const size_t at = begin(w, kShipped);
  put64(w, m);
  end(w, at);
}

void put_ask(std::vector<uint32_t>& w, uint32_t units) {
  const size_t at = begin(w, kAsk);
  w.push_back(units);
  end(w, at);
}

void put_walked(std::vector<uint32_t>& w, uint64_t id, uint64_t tours) {
  const size_t at = begin(w, kWalked);
  put64(w, id);
  put64(w, tours);
  end(w, at);
}

void put_first_tour(std::vector<uint32_t>& w, const int32_t* squares) {
  const size_t at = begin(w, kFirstTour);
  put_bytes(w, squares, kTourSquares);
  end(w, at);
}

// A resumed unit (walked only after the tour a checkpoint ended at) says so in the length's
// high half.
void put_unit(std::vector<uint32_t>& w, uint64_t id, uint64_t expected, const int32_t* path,
              int32_t n, bool resumed) {
  const size_t at = begin(w, kUnit);
  put64(w, id);
  put64(w, expected);
  // n is at most 64, so it never reaches bit 16, where the flag sits.
  w.push_back(static_cast<uint32_t>(n) | (resumed ? 1u << 16 : 0u));
  put_bytes(w, path, n);
  end(w, at);
}

void put_place(std::vector<uint32_t>& w, uint64_t id, uint64_t first, uint64_t frontier) {
  const size_t at = begin(w, kPlace);
  put64(w, id);
  put64(w, first);
  put64(w, frontier);
  end(w, at);
}

void put_frontier(std::vector<uint32_t>& w, uint64_t frontier, bool final) {
  const size_t at = begin(w, kFrontier);
  put64(w, frontier);
  w.push_back(final ? 1 : 0);
  end(w, at);
}

// read() has ensured count >= rooms, so the first bound cannot wrap: with 3 rooms and 10 values,
// the first room may take at most 8. On false, earlier rooms may already be appended to their
// targets.
bool read_rooms(const record& r, const room_target& to, const char** why) {
  room_reader in(r.data, r.words);
  uint32_t left = r.count;
  for (uint32_t room = 0; room < r.rooms; ++room) {
    int b = 0;
    uint32_t n = 0;
    // Every room after this one holds a value at least.
    if (!in.next(kBuckets, left - (r.rooms - room - 1), &b, &n, why)) return false;
    left -= n;
    std::vector<uint16_t>* v = to(b, why);
    if (v == nullptr) return false;
    const size_t at = v->size();
    v->resize(at + n);
    if (!in.values(n, v->data() + at, why)) return false;
  }
  if (left != 0) {
    *why = "fewer values in its rooms than its record counts";
    return false;
  }
  return in.finished(why);
}

// *at must be below n, as the head is read before any length is checked.
bool read(const uint32_t* w, size_t n, size_t* at, record* r, const char** why) {
  const size_t left = n - *at;
  const uint32_t head = w[*at];
  const uint32_t kind = head & 0xff, words = head >> 8;
  if (kind == 0 || kind >= kKinds) {
    *why = "an unknown kind";
    return false;
  }
  // Makes the fixed fields below readable. Each known kind has at least one word, so an accepted
  // record always moves *at forward.
  if (words < kFixed[kind] || words > left) {
    *why = "a length past the message or short of its kind";
    return false;
  }
  const uint32_t* f = w + *at + 1;
  *r = {};
  r->kind = static_cast<record_kind>(kind);
  // Points into the caller's message, which must outlive the record's use.
  r->data = w + *at + kFixed[kind];
  uint32_t payload = 0;  // words the counts make
  switch (r->kind) {
    case kDirect:
    case kKeys:
      // The rooms' code is read by the link, which checks it (mpi/coded.h); here its counts:
      // each value takes a bit at least, each room some value.
      r->interval = get64(f);
      r->table = f[2];
      r->rooms = f[3];
      r->count = f[4];
      r->words = words - kFixed[kind];
      if (r->table >= (r->kind == kDirect ? uint32_t(1 + kMaxAdded) : 4u)) {
        *why = "a table out of range";
        return false;
      }
      if (r->rooms == 0 || r->rooms > uint32_t(kBuckets) || r->count < r->rooms ||
          uint64_t{r->count} > 32 * uint64_t{r->words}) {
        *why = "counts of rooms and values no coding of its length holds";
        return false;
      }
      payload = r->words;
      break;
    case kNamed:
    case kOpening:
      r->interval = get64(f);
      r->count = f[2];
      // Doubling a larger count could wrap: 2147483649 would give 2, the payload of a single
      // increment. Payload stays 0 instead, and the length check after the switch refuses the
      // record.
      if (r->count > kMaxWords) break;
      payload = 2 * r->count;
      break;
    case kShipped:
      r->interval = get64(f);
      break;
    case kAsk:
      // No payload follows, so the check after the switch also caps an ask at kMaxWords units.
      r->count = f[0];
      break;
    case kWalked:
      r->unit = get64(f);
      r->tours = get64(f + 2);
      break;
    case kFirstTour:
      r->count = kTourSquares;
      payload = kTourSquares / 4;
      break;
    case kUnit:
      r->unit = get64(f);
      r->expected = get64(f + 2);
      r->count = f[4] & 0xFFFF;
      if (r->count == 0 || r->count > uint32_t(kTourSquares)) {
        *why = "a path of no squares or more than 64";
        return false;
      }
      if ((f[4] >> 16) > 1) {
        *why = "a unit neither resumed nor not";
        return false;
      }
      r->resumed = (f[4] >> 16) == 1;
      payload = (r->count + 3) / 4;
      break;
    case kPlace:
      r->unit = get64(f);
      r->first = get64(f + 2);
      r->frontier = get64(f + 4);
      break;
    case kFrontier:
      r->frontier = get64(f);
      if (f[2] > 1) {
        *why = "a frontier neither final nor not";
        return false;
      }
      r->final = f[2] == 1;
      break;
    // Refused above already.
    case kKinds:
      break;
  }
  if (words != kFixed[kind] + payload || (payload == 0 && r->count > kMaxWords)) {
    *why = "a length other than its counts make";
    return false;
  }
  // Comes after the length check because byte() reads the payload.
  if (r->kind == kFirstTour || r->kind == kUnit) {
    for (uint32_t k = 0; k < r->count; ++k) {
      if (r->byte(k) < 1 || r->byte(k) > kTourSquares) {
        *why = "a square off the board";
        return false;
      }
    }
  }
  *at += words;
  // *at moves only on success; after a refusal it still marks the bad record, and *r may be partly
  // filled.
  return true;
}

}  // namespace hoppath
