// Values every engine must reproduce: the first tour from A8 and its derivatives.
#ifndef HOPPATH_TESTS_FIXTURES_H_
#define HOPPATH_TESTS_FIXTURES_H_

#include <cstdint>
#include <string>

namespace hoppath::fixtures {

inline const char kFirstTourA8[] =
    "A8C7E8G7H5G3H1F2H3G1E2C1A2B4A6B8D7F8H7G5F7H8G6H4G2E1C2A1B3A5B7D8C6A7C8E7G8H6G4H2F1D2B1A3B5"
    "D6F5D4F3E5C4B2D3F4E6C5A4B6D5F6E4C3D1E3";

inline const char kFirstTourH1[] =
    "H1G3F1H2G4H6G8E7C8A7B5A3B1D2B3A1C2E1G2H4G6H8F7D8B7A5C6B8A6C7A8B6A4B2D1F2H3G1E2C1A2B4D5F6H7"
    "F8D7C5E6G5F3D4F5E3C4E5D3F4H5G7E8D6E4C3";

// The tour text with the file letter of square i in lower case.
inline std::string derivative(const char* tour, int i) {
  std::string d(tour);
  d[2 * i] = static_cast<char>(d[2 * i] + 32);
  return d;
}

// v with a comma before each three digits from the right, as hoppath prints counts on stderr.
inline std::string grouped(uint64_t v) {
  const std::string d = std::to_string(v);
  std::string out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i != 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

}  // namespace hoppath::fixtures

#endif  // HOPPATH_TESTS_FIXTURES_H_
