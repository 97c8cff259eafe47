// nearest_name, on names like the options': the edits it counts, by hand, and where it stops.
#include "driver/nearest.h"

#include <gtest/gtest.h>

#include <string>

namespace hoppath {
namespace {

TEST(NearestName, OneOrTwoEditsAwayAndLongEnough) {
  const char* const names[] = {"--checkpoint", "--every", "--hash", "--hash-lib", "-h"};
  const struct {
    const char* word;
    const char* want;  // nullptr: none close
  } cases[] = {
      {"--hahs", "--hash"},             // two neighbours swapped: one edit
      {"--hsah", "--hash"},             // the same, further in
      {"--has", "--hash"},              // one dropped
      {"--hashh", "--hash"},            // one added
      {"--hask", "--hash"},             // one changed
      {"--hash-lb", "--hash-lib"},      // one from --hash-lib, three from --hash
      {"--hashlib", "--hash-lib"},      // likewise
      {"--chekpiont", "--checkpoint"},  // one dropped, one swap
      {"--evrey", "--every"},           // a swap
      {"--ev", nullptr},                // three dropped
      {"--bogus", nullptr},
      {"-x", nullptr},  // one edit from -h, but a two-letter name is one edit from nearly all
      {"--x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const char* got = nearest_name(c.word, names);
    EXPECT_STREQ(got, c.want) << '"' << c.word << '"';
  }
}

// At equal distance the first listed wins, so the suggestion does not depend on luck.
TEST(NearestName, TiesGoToTheFirstListed) {
  const char* const ab[] = {"--hash", "--bash"};
  const char* const ba[] = {"--bash", "--hash"};
  EXPECT_STREQ(nearest_name("--cash", ab), "--hash");
  EXPECT_STREQ(nearest_name("--cash", ba), "--bash");
}

}  // namespace
}  // namespace hoppath
