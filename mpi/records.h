// What the ranks of hoppath-mpi send one another: messages of 32-bit words, each a run of
// records. A record's first word is its kind and its length in words, header included; 64-bit
// values take two words, low first. Rooms of offsets and keys are coded (mpi/coded.h).
//
// A message from another rank is read record by record, each checked before any of it is used:
// its kind known, its length what its kind and counts make it, its fields in range. What a
// field must be depends on the receiver's state (which buckets it owns, which units it holds);
// read() checks what the record alone can tell, the link the rest.
#ifndef HOPPATH_MPI_RECORDS_H_
#define HOPPATH_MPI_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hoppath {

enum record_kind : uint32_t {
  // Increments for the owner of the buckets, of report interval m.
  kDirect = 1,  // m, direct table d, rooms, offsets, the rooms coded
  kKeys,        // m, CRC f, rooms, keys, the rooms coded
  kNamed,       // m, n increments by name: table, slot
  kShipped,     // m: every increment of m from this rank is sent
  // To rank 0.
  kAsk,        // units wanted
  kWalked,     // unit id, tours
  kFirstTour,  // 64 squares, a byte each
  // From rank 0.
  kUnit,      // unit id, the tours expected of a unit, n squares of path, a byte each
  kPlace,     // unit id, its first tour, the tours of every unit placed so far
  kFrontier,  // the tours of every unit placed so far; whether every unit is placed
  // For the owner of the buckets, of report interval m: the increments by name of the tour
  // that holds the moment before m, past it; not applied where a checkpoint saved at that
  // moment took them already.
  kOpening,  // m, n increments by name: table, slot
  kKinds
};

// Appends records to `w`. A record of rooms (kDirect or kKeys) is begun, its rooms written
// after it through a room_writer on `w`, finished, and then ended.
size_t begin_rooms(std::vector<uint32_t>& w, record_kind kind, uint64_t m, int table);
void end_rooms(std::vector<uint32_t>& w, size_t at, uint32_t rooms, uint64_t values);
// kind: kNamed or kOpening.
void put_named(std::vector<uint32_t>& w, record_kind kind, uint64_t m, const uint64_t* named,
               uint32_t n);
void put_shipped(std::vector<uint32_t>& w, uint64_t m);
void put_ask(std::vector<uint32_t>& w, uint32_t units);
void put_walked(std::vector<uint32_t>& w, uint64_t id, uint64_t tours);
void put_first_tour(std::vector<uint32_t>& w, const int32_t* squares);
void put_unit(std::vector<uint32_t>& w, uint64_t id, uint64_t expected, const int32_t* path,
              int32_t n, bool resumed = false);
void put_place(std::vector<uint32_t>& w, uint64_t id, uint64_t first, uint64_t frontier);
void put_frontier(std::vector<uint32_t>& w, uint64_t frontier, bool final);

// A record as read; each kind fills the fields its comment in record_kind names.
struct record {
  record_kind kind;
  uint64_t interval = 0;  // the report interval of increments
  uint64_t unit = 0;      // a unit's id
  uint64_t tours = 0;     // kWalked: the tours the unit held
  uint64_t expected = 0;  // kUnit: the tours expected of a unit
  uint64_t first = 0;     // kPlace: the unit's first tour
  uint64_t frontier = 0;  // kPlace, kFrontier: the tours of every unit placed so far
  uint32_t table = 0;     // kDirect: the direct table; kKeys: the CRC
  uint32_t rooms = 0;     // kDirect, kKeys
  bool resumed = false;   // kUnit
  bool final = false;     // kFrontier: every unit is placed
  uint32_t count;         // offsets, keys, increments or squares
  const uint32_t* data;   // `count` of them, packed as put (rooms: coded in `words` words)
  uint32_t words;
  uint8_t byte(uint32_t k) const { return static_cast<uint8_t>(data[k / 4] >> (8 * (k % 4))); }
};

// Decodes a record of rooms (kDirect, kKeys) that read() took, room by room: `to(b, why)` says
// where the values of bucket b go (appended), or refuses the room (nullptr, *why set). False
// with *why set when a room is refused or the coding is malformed.
using room_target = std::function<std::vector<uint16_t>*(int b, const char** why)>;
bool read_rooms(const record& r, const room_target& to, const char** why);

// Reads the record at w[*at], of the n words, into r and moves *at past it; false with *why
// set when it is malformed (then nothing past w[n] was read).
bool read(const uint32_t* w, size_t n, size_t* at, record* r, const char** why);

}  // namespace hoppath

#endif  // HOPPATH_MPI_RECORDS_H_
