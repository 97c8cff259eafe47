/*
 * Builds the one-line note on an unusual COUNT in two halves: how the text was read, then what
 * target follows from it. It parses no number again but works from the fields parse_count filled,
 * where rest points into text.
 */
#include "driver/count_note.h"

#include <cstdint>
#include <cstring>

#include "report/grouped.h"

namespace hoppath {
namespace {

std::string signed_grouped(long long v) {
  if (v >= 0) return grouped(static_cast<uint64_t>(v));
  std::string text(1, '-');
  // Negating after the cast to unsigned keeps the smallest long long defined: -2^63 becomes 2^63,
  // which a signed negation could not hold.
  text += grouped(0 - static_cast<uint64_t>(v));
  return text;
}

}  // namespace

std::string count_note(const count_arg& c) {
  const char* text = c.text;
  const char* end = c.rest;
  const long long count = c.value;
  const bool clamped = c.clamped;
  const bool digits_only = text[0] != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
  const uint64_t target = c.tours_target;
  // COUNT x 64 leaves 64 bits below 0 and from 2^58 on.
  const bool wraps = count < 0 || static_cast<uint64_t>(count) >= (uint64_t{1} << 58);
  if (digits_only && !clamped && !wraps) return "";

  std::string note = "COUNT \"" + std::string(text) + "\"";
  // The order matters: "abc" also has *end != '\0', and a clamped count may too, so those cases
  // are tested before the leftover text.
  if (end == text) {
    note += " has no digits: read as 0";
  } else if (clamped) {
    note += " is beyond a 64-bit count: read as " + signed_grouped(count);
  } else if (*end != '\0') {
    note += " is read as " + signed_grouped(count) + ", the number before \"" + end + "\"";
  } else if (!digits_only) {
    note += " is read as " + signed_grouped(count);
  } else {
    note += " is read as " + grouped(static_cast<uint64_t>(count));
  }
  if (target == 0) {
    return note + (wraps ? "; times 64 it wraps to 0, a target that" : "; a target of 0") +
           " is never met: the run walks every tour from the square, which does not end in a "
           "lifetime";
  }
  // A COUNT of 2^58 + 1 wraps to a target of 64 and gets no lifetime clause, while -1 wraps to
  // 2^64 - 64 and does.
  if (wraps) {
    // 2^50 tours take over 30 years at a million tours a second.
    return note + "; times 64 it wraps to a target of " + grouped(target) + " tours" +
           (target >= (uint64_t{1} << 50) ? ", which does not end in a lifetime" : "");
  }
  return note + "; the run stops after " + grouped(target) + " tours";
}

}  // namespace hoppath
