// Every form of the five hashes against a plain model, on any bytes at any alignment.
//
// The models read one byte at a time and share nothing with the code under test, so a fast
// form that loads words, unrolls or uses other tables is checked against the same values.
// A new form of a single hash joins the table in LLVMFuzzerTestOneInput with the model of its
// function; the forms that hash a tour's 64 derivatives at once are listed in
// hashing/dispatch.h and all checked in check_derivatives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/board.h"
#include "hashing/crc32_slice8.h"
#include "hashing/crc_derivatives.h"
#include "hashing/dispatch.h"
#include "hashing/fnv1a_vandrel.h"

namespace {

// Reflected CRC-32, one bit a step: initial value all ones, final complement.
uint32_t model_crc(uint32_t polynomial, const unsigned char* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? polynomial : 0);
  }
  return ~crc;
}

uint32_t rotl5(uint32_t x) {
  return x << 5 | x >> 27;
}

// Bytes at and after p as one little-endian number.
uint32_t le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// FNV1A_Vandrel: two lanes over 16-byte blocks, then the tail in pieces of 8, 4, 2 and 1
// bytes, largest first, each piece present when its bit is set in the length.
uint32_t model_fnv(const unsigned char* p, size_t n) {
  const uint32_t m = 0xAD3E7;
  uint32_t a = 0x811C9DC5;
  uint32_t b = 0x811C9DC5;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    a = (a ^ rotl5(le(p + i, 4)) ^ le(p + i + 4, 4)) * m;
    b = (b ^ rotl5(le(p + i + 8, 4)) ^ le(p + i + 12, 4)) * m;
  }
  if (n & 8) {
    a = (a ^ le(p + i, 4)) * m;
    b = (b ^ le(p + i + 4, 4)) * m;
    i += 8;
  }
  if (n & 4) {
    a = (a ^ le(p + i, 2)) * m;
    b = (b ^ le(p + i + 2, 2)) * m;
    i += 4;
  }
  if (n & 2) {
    a = (a ^ le(p + i, 2)) * m;
    i += 2;
  }
  if (n & 1) {
    const uint32_t last = p[i] < 0x80 ? p[i] : 0xFFFFFF00u | p[i];
    a = (a ^ last) * m;
  }
  const uint32_t h = (rotl5(b) ^ a) * m;
  return h ^ h >> 16;
}

struct Form {
  const char* name;
  uint32_t (*hash)(const void* data, uint32_t length);
  uint32_t (*model)(const unsigned char* p, size_t n);
};

template <uint32_t kPolynomial>
uint32_t model_crc_of(const unsigned char* p, size_t n) {
  return model_crc(kPolynomial, p, n);
}

hoppath::crc_derivative_tables crc_tables;

[[noreturn]] void mismatch(const char* name, int i, uint32_t got, uint32_t want) {
  std::fprintf(stderr, "%s of derivative %d: %08x, model %08x\n", name, i, got, want);
  std::abort();
}

// The whole-tour forms: the 64 derivatives of the text of 64 squares taken from the input.
void check_derivatives(const unsigned char* p) {
  int32_t squares[64];
  char text[129];
  for (int i = 0; i < 64; ++i) {
    squares[i] = p[i] % 64 + 1;
    text[2 * i] = hoppath::file_letter(squares[i]);
    text[2 * i + 1] = hoppath::rank_digit(squares[i]);
  }
  text[128] = '\0';
  const uint32_t polys[4] = {hoppath::kPolyK1, hoppath::kPolyK2, hoppath::kPolyC1,
                             hoppath::kPolyC2};
  const hoppath::crc4 tour = hoppath::crc_tour(crc_tables, squares);
  for (int i = 0; i < 64; ++i) {
    unsigned char d[128];
    std::memcpy(d, text, 128);
    d[2 * i] += 32;
    for (int f = 0; f < 4; ++f) {
      const uint32_t got = tour[f] ^ crc_tables.lower[f][i], want = model_crc(polys[f], d, 128);
      if (got != want) mismatch("crc_tour", i, got, want);
    }
  }
  for (int form = 0; form < hoppath::fnv_derivatives_form_count; ++form) {
    const hoppath::fnv_derivatives_form& f = hoppath::fnv_derivatives_forms[form];
    if (!f.supported()) continue;
    uint32_t got[64];
    f.fn(text, got);
    for (int i = 0; i < 64; ++i) {
      unsigned char d[128];
      std::memcpy(d, text, 128);
      d[2 * i] += 32;
      if (got[i] != model_fnv(d, 128)) mismatch(f.name, i, got[i], model_fnv(d, 128));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hoppath::build_crc_derivative_tables(crc_tables);
  return 0;
}

// The first byte picks the offset of the text past a 64-byte boundary; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Form forms[] = {
      {"FNV1A_Vandrel", hoppath::FNV1A_Vandrel, model_fnv},
      {"CRC32K1_8slice", hoppath::CRC32K1_8slice, model_crc_of<hoppath::kPolyK1>},
      {"CRC32K2_8slice", hoppath::CRC32K2_8slice, model_crc_of<hoppath::kPolyK2>},
      {"CRC32C1_8slice", hoppath::CRC32C1_8slice, model_crc_of<hoppath::kPolyC1>},
      {"CRC32C2_8slice", hoppath::CRC32C2_8slice, model_crc_of<hoppath::kPolyC2>},
  };
  const size_t offset = size == 0 ? 0 : data[0] % 64;
  const size_t n = size == 0 ? 0 : size - 1;
  // The text ends where its allocation ends, so that any read past it is an overflow.
  auto* block = static_cast<unsigned char*>(::operator new (offset + n, std::align_val_t{64}));
  unsigned char* text = block + offset;
  if (n != 0) std::memcpy(text, data + 1, n);
  for (const Form& f : forms) {
    const uint32_t got = f.hash(text, static_cast<uint32_t>(n));
    const uint32_t want = f.model(text, n);
    if (got != want) {
      std::fprintf(stderr, "%s: %08x, model %08x; %zu bytes at offset %zu\n", f.name, got, want, n,
                   offset);
      std::abort();
    }
  }
  if (n >= 64) check_derivatives(text);
  ::operator delete (block, std::align_val_t{64});
  return 0;
}
