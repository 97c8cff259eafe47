#include "hashing/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/direct_hashes.h"
#include "tests/fixtures.h"

namespace hoppath {
namespace {

uint32_t hash_of(const char* name, const void* data, size_t length) {
  const named_hash* h = find_hash(name);
  if (h == nullptr || !hash_ready(*h)) {
    ADD_FAILURE() << name << " missing";
    return 0;
  }
  return h->fn(data, length);
}

// The published answers of each library, held against the catalogue's entry: the seeds and
// the halves taken are the documented ones only if these come out.
TEST(Catalogue, PublishedValues) {
  struct Case {
    const char* name;
    std::string input;
    uint32_t want;
    const char* source;
  } cases[] = {
      {"xxh32", "", 0x02CC5D05, "xxHash's sanity test, XXH32 of no bytes, seed 0"},
      {"xxh32", "abc", 0x32D153FF, "xxHash's documented XXH32(\"abc\", 0)"},
      {"xxh64_lo32", "", 0x51D8E999, "low half of XXH64 of no bytes, seed 0: 0xEF46DB3751D8E999"},
      {"xxh3_lo32", "", 0x38D394C2, "low half of XXH3_64bits of no bytes: 0x2D06800538D394C2"},
      {"murmur3_x86_32", "", 0, "MurmurHash3_x86_32 of no bytes, seed 0"},
      {"murmur3_x86_32", "This file is intentionally left (almost) empty.\n", 0x7EBB2534,
       "libmurmurhash-dev's examples/almostempty and almostempty.hash"},
      {"crc32_zlib", "123456789", 0xCBF43926, "the CRC-32 check value"},
      {"crc32_zlib", "", 0, "CRC-32 of no bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hash_of(c.name, c.input.data(), c.input.size()), c.want)
        << c.name << ": " << c.source;
  }
}

// SipHash's published vectors use the key 00 01 .. 0f: they hold libsodium to SipHash-2-4,
// which EachEntryIsItsLibrarysFunction then calls with the zero key.
TEST(Catalogue, LibsodiumIsSipHash24) {
  ASSERT_GE(sodium_init(), 0);
  unsigned char key[16], msg[64];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 64; ++i) msg[i] = static_cast<unsigned char>(i);
  // From the SipHash paper (Aumasson and Bernstein), appendix A and its test vectors.
  const struct {
    size_t length;
    uint64_t want;
  } published[] = {{0, 0x726FDB47DD0E0E31}, {15, 0xA129CA6149BE45E5}};
  for (const auto& p : published) {
    unsigned char out[8];
    crypto_shorthash_siphash24(out, msg, p.length, key);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | out[i];
    EXPECT_EQ(v, p.want) << p.length << " bytes";
  }
}

// Every entry against its library called directly, with the documented seed, on texts of the
// program's own kind (a derivative of the first tour) and on every length up to 130 at an odd
// address: a wrong seed, a wrong half or a length cut short shows here.
TEST(Catalogue, EachEntryIsItsLibrarysFunction) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<unsigned char> buf(140);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 131 + 7);
  const std::string d = fixtures::derivative(fixtures::kFirstTourA8, 5);
  int checked = 0;
  for (const testing::direct_hash& f : testing::kDirectHashes) {
    EXPECT_EQ(hash_of(f.name, d.data(), d.size()), f.fn(d.data(), d.size())) << f.name;
    for (size_t n = 0; n <= 130; ++n) {
      EXPECT_EQ(hash_of(f.name, buf.data() + 1, n), f.fn(buf.data() + 1, n)) << f.name << " " << n;
    }
    ++checked;
  }
  EXPECT_EQ(checked, catalogue_size) << "every entry has its direct form in direct_hashes.h";
}

TEST(Catalogue, NamesFitALabelAndAreFoundByName) {
  std::set<std::string> seen;
  EXPECT_GE(catalogue_size, 5);
  for (int i = 0; i < catalogue_size; ++i) {
    const std::string name = catalogue[i].name;
    EXPECT_LE(name.size(), kMaxHashName) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
        << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
    EXPECT_EQ(find_hash(name.c_str()), &catalogue[i]);
  }
  for (const char* unknown : {"", "XXH32", "xxh", "xxh32 ", "list", "FNV1A_Vandrel"}) {
    EXPECT_EQ(find_hash(unknown), nullptr) << '"' << unknown << '"';
  }
}

}  // namespace
}  // namespace hoppath
