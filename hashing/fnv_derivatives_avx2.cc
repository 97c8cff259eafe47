// FNV1A_Vandrel of a tour's 64 derivatives, eight derivatives in the eight lanes of an AVX2
// register. Chosen at run time (hashing/dispatch.cc) on processors that have AVX2.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "hashing/fnv1a_vandrel.h"
#include "hashing/fnv_derivatives.h"
#include "tour/tour.h"

namespace hoppath {
namespace {

#define HOPPATH_AVX2 __attribute__((target("avx2")))

// Word k of lane a's half of block j in lanes 0-3, word k of lane b's half in lanes 4-7.
HOPPATH_AVX2 inline __m256i words(const uint32_t* w, int j, int k) {
  const int x = static_cast<int>(w[4 * j + k]), y = static_cast<int>(w[4 * j + 2 + k]);
  return _mm256_setr_epi32(x, x, x, x, y, y, y, y);
}

HOPPATH_AVX2 inline __m256i rotl5(__m256i v) {
  return _mm256_or_si256(_mm256_slli_epi32(v, 5), _mm256_srli_epi32(v, 27));
}

HOPPATH_AVX2 inline __m256i step(__m256i v, __m256i w0, __m256i w1) {
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(kFnvMultiplier));
  return _mm256_mullo_epi32(_mm256_xor_si256(v, _mm256_xor_si256(rotl5(w0), w1)), mul);
}

}  // namespace

// The derivatives of block j (squares 8j..8j+7) form one vector: lanes 0-3 are those whose
// lowered letter lies in lane a's half of the block (bytes 0, 2, 4, 6), lanes 4-7 those in
// lane b's half (bytes 8, 10, 12, 14). All eight start from the tour's lane states before
// block j, take block j with their own bit flipped, then run on over the tour's later blocks,
// each in its own FNV lane; the other FNV lane is the tour's and joins only at the finish.
HOPPATH_AVX2 void fnv_derivatives_avx2(const char* text, uint32_t* out) {
  uint32_t w[32];
  std::memcpy(w, text, sizeof w);  // little-endian: the only machines with AVX2
  uint32_t a[9], b[9];
  a[0] = b[0] = kFnvBasis;
  for (int j = 0; j < 8; ++j) {
    a[j + 1] = fnv_step(a[j], w[4 * j], w[4 * j + 1]);
    b[j + 1] = fnv_step(b[j], w[4 * j + 2], w[4 * j + 3]);
  }
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(kFnvMultiplier));
  // The case bit in byte 0 or byte 2 of the word that holds each lane's letter.
  constexpr int lo = kCaseBit, hi = kCaseBit << 16;
  const __m256i flip0 = _mm256_setr_epi32(lo, hi, 0, 0, lo, hi, 0, 0);
  const __m256i flip1 = _mm256_setr_epi32(0, 0, lo, hi, 0, 0, lo, hi);
  const __m256i lane_b = _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1);
  const __m256i final_a = _mm256_set1_epi32(static_cast<int>(a[8]));
  const __m256i final_b = _mm256_set1_epi32(static_cast<int>(b[8]));
  for (int j = 0; j < 8; ++j) {
    const int x = static_cast<int>(a[j]), y = static_cast<int>(b[j]);
    __m256i v = _mm256_setr_epi32(x, x, x, x, y, y, y, y);
    v = step(v, _mm256_xor_si256(words(w, j, 0), flip0), _mm256_xor_si256(words(w, j, 1), flip1));
    for (int jj = j + 1; jj < 8; ++jj) v = step(v, words(w, jj, 0), words(w, jj, 1));
    const __m256i la = _mm256_blendv_epi8(v, final_a, lane_b);
    const __m256i lb = _mm256_blendv_epi8(final_b, v, lane_b);
    __m256i h = _mm256_mullo_epi32(_mm256_xor_si256(rotl5(lb), la), mul);
    h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * j), h);
  }
}

}  // namespace hoppath
