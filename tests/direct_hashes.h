// The catalogue's functions called straight from their libraries, with the seeds and the halves
// the documentation names: what the tests hold the catalogue and the engines to.
#ifndef HOPPATH_TESTS_DIRECT_HASHES_H_
#define HOPPATH_TESTS_DIRECT_HASHES_H_

#include <farmhash.h>
#include <murmurhash.h>
#include <sodium.h>
#include <xxhash.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hoppath::testing {

struct direct_hash {
  const char* name;
  uint32_t (*fn)(const void* data, size_t length);
};

inline const direct_hash kDirectHashes[] = {
    {"xxh32", [](const void* p, size_t n) { return XXH32(p, n, 0); }},
    {"xxh64_lo32", [](const void* p, size_t n) { return uint32_t(XXH64(p, n, 0) & 0xFFFFFFFF); }},
    {"xxh3_lo32",
     [](const void* p, size_t n) { return uint32_t(XXH3_64bits_withSeed(p, n, 0) & 0xFFFFFFFF); }},
    {"murmur3_x86_32",
     [](const void* p, size_t n) {
       uint32_t h;
       lmmh_x86_32(p, static_cast<unsigned int>(n), 0, &h);
       return h;
     }},
    {"crc32_zlib",
     [](const void* p, size_t n) {
       return uint32_t(crc32(0, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
     }},
    {"siphash24_lo32",
     [](const void* p, size_t n) {
       const unsigned char zero[16] = {};
       unsigned char out[8];
       crypto_shorthash_siphash24(out, static_cast<const unsigned char*>(p), n, zero);
       uint64_t v;
       std::memcpy(&v, out, 8);  // little-endian on the machines this runs on
       return uint32_t(v & 0xFFFFFFFF);
     }},
    {"farmhash_fp32",
     [](const void* p, size_t n) { return util::Fingerprint32(static_cast<const char*>(p), n); }},
};

}  // namespace hoppath::testing

#endif  // HOPPATH_TESTS_DIRECT_HASHES_H_
