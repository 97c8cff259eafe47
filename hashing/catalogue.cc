#include "hashing/catalogue.h"

#include <farmhash.h>
#include <murmurhash.h>
#include <sodium.h>
#include <xxhash.h>
#include <zlib.h>

#include <climits>
#include <cstring>

namespace hoppath {
namespace {

uint32_t xxh32(const void* data, size_t length) {
  return XXH32(data, length, 0);
}

uint32_t xxh64_lo32(const void* data, size_t length) {
  return static_cast<uint32_t>(XXH64(data, length, 0));
}

// XXH3_64bits is XXH3 with seed 0 and the default secret.
uint32_t xxh3_lo32(const void* data, size_t length) {
  return static_cast<uint32_t>(XXH3_64bits(data, length));
}

// The library's length is an unsigned int; every text hashed here is 128 bytes.
uint32_t murmur3_x86_32(const void* data, size_t length) {
  uint32_t h;
  lmmh_x86_32(data, static_cast<unsigned int>(length), 0, &h);
  return h;
}

// zlib takes at most UINT_MAX bytes a call and continues from the CRC so far.
uint32_t crc32_zlib(const void* data, size_t length) {
  auto* p = static_cast<const Bytef*>(data);
  uLong crc = crc32(0, nullptr, 0);
  while (length > UINT_MAX) {
    crc = crc32(crc, p, UINT_MAX);
    p += UINT_MAX;
    length -= UINT_MAX;
  }
  return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(length)));
}

// libsodium writes the 64-bit result little-endian; its first four bytes are the low half.
uint32_t siphash24_lo32(const void* data, size_t length) {
  static const unsigned char key[crypto_shorthash_siphash24_KEYBYTES] = {};
  unsigned char out[crypto_shorthash_siphash24_BYTES];
  crypto_shorthash_siphash24(out, static_cast<const unsigned char*>(data), length, key);
  return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 | uint32_t{out[3]} << 24;
}

// libsodium asks for sodium_init before any of its functions; calling it again is harmless.
bool sodium_ready() {
  return sodium_init() >= 0;
}

// Fingerprint32 rather than Hash32: FarmHash promises that fingerprints stay the same on
// every platform and in every release, which Hash32 does not.
uint32_t farmhash_fp32(const void* data, size_t length) {
  return util::Fingerprint32(static_cast<const char*>(data), length);
}

template <typename F>
const void* code(F* fn) {
  return reinterpret_cast<const void*>(fn);
}

}  // namespace

// A table filled as the program is loaded, before any thread starts (code() is no constant
// expression); only read after.
const named_hash catalogue[] = {
    {"xxh32", xxh32, nullptr, "XXH32 of libxxhash, seed 0", code(XXH32)},
    {"xxh64_lo32", xxh64_lo32, nullptr, "the low 32 bits of XXH64 of libxxhash, seed 0",
     code(XXH64)},
    {"xxh3_lo32", xxh3_lo32, nullptr, "the low 32 bits of XXH3_64bits of libxxhash, seed 0",
     code(XXH3_64bits)},
    {"murmur3_x86_32", murmur3_x86_32, nullptr, "MurmurHash3_x86_32 of libmurmurhash, seed 0",
     code(lmmh_x86_32)},
    {"crc32_zlib", crc32_zlib, nullptr, "crc32 of zlib", code(crc32)},
    {"siphash24_lo32", siphash24_lo32, sodium_ready,
     "the low 32 bits of SipHash-2-4 of libsodium, key of 16 zero bytes",
     code(crypto_shorthash_siphash24)},
    {"farmhash_fp32", farmhash_fp32, nullptr, "Fingerprint32 of libfarmhash",
     code(static_cast<uint32_t (*)(const char*, size_t)>(util::Fingerprint32))},
};
const int catalogue_size = sizeof catalogue / sizeof catalogue[0];

const named_hash* find_hash(const char* name) {
  for (const named_hash& h : catalogue) {
    if (std::strcmp(h.name, name) == 0) return &h;
  }
  return nullptr;
}

bool hash_ready(const named_hash& h) {
  return h.ready == nullptr || h.ready();
}

}  // namespace hoppath
