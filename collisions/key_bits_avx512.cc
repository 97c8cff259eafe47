// The bit-sliced apply of collisions/key_bits.h in AVX-512 with VBMI and GFNI: each of a
// block's 64 rows is one load, a byte permutation (vpermb) and a bit permutation within the
// bytes (gf2p8affineqb); the rows are summed by carry-save adders into seven bit planes of
// the counts (at most 64), and each plane is added to the block's 512 byte counters under its
// mask. Chosen at run time (collisions/dispatch.cc) on processors that have all four.
#include <immintrin.h>

#include <cstdint>

#include "collisions/key_bits.h"
#include "collisions/packed.h"

namespace hoppath {
namespace {

#define HOPPATH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

constexpr uint32_t kBlocks = (uint32_t{1} << kBucketBits) / 512;  // blocks a bucket
// The rows of the block this many ahead are fetched into L2 meanwhile: 64 lines all over 8
// MiB of bitmap, which otherwise come one miss after another.
constexpr uint32_t kAhead = 4;

// Sum (h, l) of three rows, bit by bit.
HOPPATH_AVX512 inline void csa(__m512i& h, __m512i& l, __m512i a, __m512i b, __m512i c) {
  h = _mm512_ternarylogic_epi64(a, b, c, 0xE8);  // majority
  l = _mm512_ternarylogic_epi64(a, b, c, 0x96);  // a ^ b ^ c
}

// Row i of block v: bit j is the key bit of slot (512 v + j) ^ d_i, the slot whose derivative
// i lands on slot 512 v + j.
HOPPATH_AVX512 inline __m512i row(const uint8_t* bits, uint32_t v, const bit_offsets& k, int i) {
  const __m512i s = _mm512_load_si512(bits + 64 * size_t(v ^ k.block[i]));
  // (The unmasked form reads an undefined register that gcc 12 warns of: the same with all lanes.)
  const __m512i p = _mm512_maskz_permutexvar_epi8(~uint64_t{0}, _mm512_load_si512(k.bytes[i]), s);
  return _mm512_gf2p8affine_epi64_epi8(p, _mm512_set1_epi64(static_cast<int64_t>(k.bits[i])), 0);
}

// Eight rows from i into the running planes of ones and twos; the two fours they make out.
HOPPATH_AVX512 inline void eight(const uint8_t* bits, uint32_t v, const bit_offsets& k, int i,
                                 __m512i& ones, __m512i& twos, __m512i& fours_a, __m512i& fours_b) {
  __m512i twos_a, twos_b;
  csa(twos_a, ones, ones, row(bits, v, k, i + 0), row(bits, v, k, i + 1));
  csa(twos_b, ones, ones, row(bits, v, k, i + 2), row(bits, v, k, i + 3));
  csa(fours_a, twos, twos, twos_a, twos_b);
  csa(twos_a, ones, ones, row(bits, v, k, i + 4), row(bits, v, k, i + 5));
  csa(twos_b, ones, ones, row(bits, v, k, i + 6), row(bits, v, k, i + 7));
  csa(fours_b, twos, twos, twos_a, twos_b);
}

// Adds to each counter of block v the rows that have its bit: the 64 rows summed by
// carry-save adders (Harley-Seal), sixteen at a time, into planes of 1, 2, 4, 8 and the four
// sixteens, whose own sum gives the planes of 16, 32 and 64.
HOPPATH_AVX512 void block(const uint8_t* bits, uint32_t v, const bit_offsets& k, slot_table& t,
                          carries& c) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i ones = zero, twos = zero, fours = zero, eights = zero, s16[4];
  for (int g = 0; g < 4; ++g) {
    __m512i fours_a, fours_b, eights_a, eights_b;
    eight(bits, v, k, 16 * g, ones, twos, fours_a, fours_b);
    csa(eights_a, fours, fours, fours_a, fours_b);
    eight(bits, v, k, 16 * g + 8, ones, twos, fours_a, fours_b);
    csa(eights_b, fours, fours, fours_a, fours_b);
    csa(s16[g], eights, eights, eights_a, eights_b);
  }
  // Four sixteens: their sum's planes of 16, 32 and 64.
  __m512i p16, c32a;
  csa(c32a, p16, s16[0], s16[1], s16[2]);
  const __m512i c32b = _mm512_and_si512(p16, s16[3]);
  p16 = _mm512_xor_si512(p16, s16[3]);
  alignas(64) uint64_t planes[7][8];
  _mm512_store_si512(planes[0], ones);
  _mm512_store_si512(planes[1], twos);
  _mm512_store_si512(planes[2], fours);
  _mm512_store_si512(planes[3], eights);
  _mm512_store_si512(planes[4], p16);
  _mm512_store_si512(planes[5], _mm512_xor_si512(c32a, c32b));
  _mm512_store_si512(planes[6], _mm512_and_si512(c32a, c32b));
  uint8_t* low = low_part(t) + size_t(v) * 512;
  for (int q = 0; q < 8; ++q) {
    const __m512i old = _mm512_loadu_si512(low + 64 * q);
    __m512i x = old;
    for (int p = 0; p < 7; ++p) {
      x = _mm512_mask_add_epi8(x, _cvtu64_mask64(planes[p][q]), x,
                               _mm512_set1_epi8(static_cast<char>(1 << p)));
    }
    _mm512_storeu_si512(low + 64 * q, x);
    // A counter takes at most 64, so it wrapped exactly when it came out below where it was.
    for (uint64_t w = _mm512_cmplt_epu8_mask(x, old); w != 0; w &= w - 1) {
      c.add(v * 512 + 64 * q + static_cast<uint32_t>(__builtin_ctzll(w)));
    }
  }
}

}  // namespace

HOPPATH_AVX512 void key_bits_avx512(const uint64_t* bitmap, const bit_offsets& k, slot_table& t,
                                    int b) {
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(bitmap);
  const uint32_t from = uint32_t(b) * kBlocks, end = from + kBlocks;
  auto fetch = [&](uint32_t v) {
    for (int i = 0; i < 64; ++i) {
      _mm_prefetch(reinterpret_cast<const char*>(bits + 64 * size_t(v ^ k.block[i])), _MM_HINT_T1);
    }
  };
  carries c(t);
  for (uint32_t v = from; v < from + kAhead; ++v) fetch(v);
  for (uint32_t v = from; v < end; ++v) {
    if (v + kAhead < end) fetch(v + kAhead);
    block(bits, v, k, t, c);
  }
}

}  // namespace hoppath
