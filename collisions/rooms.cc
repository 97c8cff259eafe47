#include "collisions/rooms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "base/huge.h"
#include "collisions/packed.h"

namespace hoppath {
namespace {

void write_line(uint16_t* to, const uint16_t* from) {
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to) + i,
                     _mm_load_si128(reinterpret_cast<const __m128i*>(from) + i));
  }
#else
  std::memcpy(to, from, kLine * sizeof(uint16_t));
#endif
}

}  // namespace

room_set::~room_set() {
  unmap_huge(memory_, bytes_);
}

// A direct room is an odd number of cache lines: the places being written advance together,
// and with a stride of a power of two they would share a few cache sets and evict one another.
// The fullness test runs once a line, at limit_: a tour adds at most 64 offsets to a bucket.
namespace {

uint32_t room_of(uint32_t room) {
  return ((std::max(room, 3 * kLine) / kLine) | 1) * kLine;
}

uint32_t key_room_of(uint32_t key_room) {
  return std::max(key_room, 2u);
}

constexpr size_t kStaged = sizeof(uint16_t) * kLine * kBuckets;
constexpr size_t kFill = sizeof(uint32_t) * kBuckets;

size_t room_bytes(uint32_t room) {
  return sizeof(uint16_t) * room * kBuckets;
}

size_t key_bytes(uint32_t key_room) {
  return (sizeof(uint16_t) * key_room * kBuckets + 63) / 64 * 64;
}

}  // namespace

size_t room_set::bytes(int directs, uint32_t room, uint32_t key_room) {
  return std::min(directs, kMaxDirect) * (kStaged + kFill + room_bytes(room_of(room))) +
         4 * (kFill + key_bytes(key_room_of(key_room)));
}

bool room_set::make(int directs, uint32_t room, uint32_t key_room) {
  unmap_huge(memory_, bytes_);
  memory_ = nullptr;
  directs_ = std::min(directs, kMaxDirect);
  room_ = room_of(room);
  limit_ = room_ - 64;
  key_room_ = key_room_of(key_room);
  const size_t staged = kStaged, fill = kFill;
  const size_t rooms = room_bytes(room_), keys = key_bytes(key_room_);
  bytes_ = bytes(directs, room, key_room);
  memory_ = static_cast<unsigned char*>(map_huge(bytes_));
  if (memory_ == nullptr) return false;
  unsigned char* at = memory_;
  for (int d = 0; d < directs_; ++d) {
    direct_rooms& r = direct_[d];
    r.staged = reinterpret_cast<uint16_t(*)[kLine]>(at);
    r.fill = reinterpret_cast<uint32_t*>(at += staged);
    r.rooms = reinterpret_cast<uint16_t*>(at += fill);
    at += rooms;
  }
  for (int f = 0; f < 4; ++f) {
    key_fill_[f] = reinterpret_cast<uint32_t*>(at);
    keys_[f] = reinterpret_cast<uint16_t*>(at += fill);
    at += keys;
  }
  return true;
}

void room_set::sort(const uint32_t (*direct)[64], const uint32_t* keys) {
  for (int d = 0; d < directs_; ++d) {
    direct_rooms& r = direct_[d];
    for (int i = 0; i < 64; ++i) {
      const uint32_t b = direct[d][i] >> kBucketBits;
      uint32_t& n = r.fill[b];
      r.staged[b][n % kLine] = static_cast<uint16_t>(direct[d][i]);
      if (++n % kLine == 0) {
        write_line(&r.rooms[b * room_ + n - kLine], r.staged[b]);
        direct_full_ |= n >= limit_;
      }
    }
  }
  // Four stores a tour need no staging.
  for (int f = 0; f < 4; ++f) {
    const uint32_t q = keys[f] >> kBucketBits;
    uint32_t& n = key_fill_[f][q];
    keys_[f][q * key_room_ + n] = static_cast<uint16_t>(keys[f]);
    keys_full_ |= ++n == key_room_;
  }
}

void room_set::publish() {
#if defined(__SSE2__)
  _mm_sfence();  // streamed lines are not ordered with the stores that follow them
#endif
}

// The full lines are in the room, the rest of the last one in its staging line.
void room_set::apply_direct(int d, slot_table& t, int b) {
  direct_rooms& r = direct_[d];
  const uint32_t n = r.fill[b], part = n % kLine;
  if (n == 0) return;
  const uint32_t first = uint32_t(b) << kBucketBits;
  // The next bucket's low bytes on their way, a few lines every 64 increments: they are not in
  // the cache, and fetched all at once, most of the fetches would be dropped.
  const char* next = reinterpret_cast<const char*>(low_part(t) + first + (1u << kBucketBits));
  const uint16_t* room = &r.rooms[size_t(b) * room_];
  const uint32_t full = n - part, chunks = (full + 63) / 64;
  const uint32_t per = b + 1 < kBuckets && chunks != 0 ? (1024 + chunks - 1) / chunks : 0;
  uint32_t line = 0;
  for (uint32_t at = 0; at < full; at += 64) {
    for (uint32_t i = 0; i < per && line < 1024; ++i, ++line)
      __builtin_prefetch(next + 64 * line, 1);
    add_offsets(t, first, room + at, std::min(64u, full - at), 0);
  }
  add_offsets(t, first, r.staged[b], part, 0);
  r.fill[b] = 0;
}

void room_set::take_direct(int d, int b, uint16_t* to) {
  direct_rooms& r = direct_[d];
  const uint32_t n = r.fill[b], part = n % kLine;
  std::memcpy(to, &r.rooms[size_t(b) * room_], sizeof(uint16_t) * (n - part));
  std::memcpy(to + n - part, r.staged[b], sizeof(uint16_t) * part);
  r.fill[b] = 0;
}

void room_set::apply_keys(int f, slot_table& t, int b, const uint32_t* offsets) const {
  const uint32_t first = uint32_t(b) << kBucketBits;
  for (int i = 0; i < 64; ++i) {
    const uint32_t q = uint32_t(b) ^ (offsets[i] >> kBucketBits);
    const uint32_t n = key_fill_[f][q];
    if (n != 0) {
      add_offsets(t, first, &keys_[f][size_t(q) * key_room_], n, static_cast<uint16_t>(offsets[i]));
    }
  }
}

void room_set::clear_keys() {
  for (uint32_t* fill : key_fill_) std::fill(fill, fill + kBuckets, 0u);
  keys_full_ = false;
}

}  // namespace hoppath
