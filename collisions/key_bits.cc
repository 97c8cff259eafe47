/*
 * Turns an interval's CRC keys into bitmaps and adds their increments to the counter tables.
 * Groups are emptied with clear and filled by add, which sets a bit for a key's first sighting and
 * lists the later ones. Once all groups are filled, apply runs the kernel over the bitmap and then
 * replays the lists, so a key met three times counts three times.
 */
#include "collisions/key_bits.h"

#include <cstring>

#include "base/huge.h"
#include "collisions/packed.h"

namespace hoppath {

// The bit matrix of gf2p8affineqb: bit o of a result byte is the parity of the source byte
// under matrix byte 7 - o, so that byte selects the source bit o ^ c.
void make_bit_offsets(const uint32_t* offsets, bit_offsets& out) {
  for (int i = 0; i < 64; ++i) {
    // For d = 66059 = 129 * 512 + 11, the block is XORed with 129, the byte index with 1 and the
    // bit index with 3.
    const uint32_t d = offsets[i], c = d & 511;
    out.offsets[i] = d;
    out.block[i] = d >> 9;
    for (int j = 0; j < 64; ++j) out.bytes[i][j] = static_cast<uint8_t>(j ^ (c >> 3));
    uint64_t m = 0;
    for (int o = 0; o < 8; ++o) m |= uint64_t{1u << (o ^ (c & 7))} << (8 * (7 - o));
    out.bits[i] = m;
  }
}

namespace {

constexpr size_t kBitmapBytes = 4 * (kSlots / 8);  // 32 MiB
constexpr size_t kRepeatBytes = sizeof(uint16_t) * 4 * kBuckets * key_bits::kRepeats;
constexpr size_t kRepeatedBytes = sizeof(uint32_t) * 4 * kBuckets;
constexpr size_t kGroupWords = (size_t{1} << kBucketBits) / 64;

}  // namespace

key_bits::~key_bits() {
  unmap_huge(memory_, bytes());
}

size_t key_bits::bytes() {
  return kBitmapBytes + kRepeatBytes + kRepeatedBytes;
}

bool key_bits::make() {
  unmap_huge(memory_, bytes());
  memory_ = static_cast<unsigned char*>(map_huge(bytes()));
  if (memory_ == nullptr) return false;
  // At the start of the mapping the bitmaps keep its alignment, which the AVX-512 kernel's aligned
  // 64-byte loads rely on.
  bitmaps_ = reinterpret_cast<uint64_t*>(memory_);
  repeats_ = reinterpret_cast<uint16_t*>(memory_ + kBitmapBytes);
  repeated_ = reinterpret_cast<uint32_t*>(memory_ + kBitmapBytes + kRepeatBytes);
  return true;
}

void key_bits::clear(int f, int q) {
  std::memset(bitmap(f) + size_t(q) * kGroupWords, 0, kGroupWords * sizeof(uint64_t));
  // The list's old entries can stay, since only the first repeated_ of them are read.
  repeated_[f * kBuckets + q] = 0;
}

bool key_bits::add(int f, int q, const uint16_t* keys, uint32_t n) {
  uint64_t* w = bitmap(f) + size_t(q) * kGroupWords;
  uint32_t& r = repeated_[f * kBuckets + q];
  uint16_t* list = repeats_ + (size_t(f) * kBuckets + q) * kRepeats;
  for (uint32_t j = 0; j < n; ++j) {
    const uint16_t k = keys[j];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((w[k >> 6] & bit) == 0) {
      w[k >> 6] |= bit;
    } else if (r < kRepeats) {
      list[r++] = k;
    } else {
      // The whole group goes, keys of earlier calls included, so apply adds nothing for it and the
      // caller can count every key from its own lists without doubling.
      clear(f, q);
      return false;
    }
  }
  return true;
}

void key_bits::apply(key_bits_fn kernel, int f, const bit_offsets& k, slot_table& t, int b) const {
  kernel(bitmap(f), k, t, b);
  const uint32_t first = uint32_t(b) << kBucketBits;
  for (int i = 0; i < 64; ++i) {
    // With b = 5 and offset 0x30007, group 6 is read: its key 9 is 0x60009, which lands on slot
    // 0x5000E, in bucket 5.
    const uint32_t q = uint32_t(b) ^ (k.offsets[i] >> kBucketBits);
    const uint32_t n = repeated_[f * kBuckets + q];
    if (n != 0) {
      add_offsets(t, first, repeats_ + (size_t(f) * kBuckets + q) * kRepeats, n,
                  static_cast<uint16_t>(k.offsets[i]));
    }
  }
}

}  // namespace hoppath
