#include "mpi/coded.h"

#include <algorithm>
#include <bit>

namespace hoppath {
namespace {

// A Rice code spends least on a geometric spread of mean u at 2^k near u ln 2: k is
// log2(65536 ln 2 / n) rounded, the floor of log2(65536 ln 2 sqrt 2 / n).
constexpr uint32_t kRiceScale = 64241;
constexpr uint32_t kTop = 65535;

uint64_t low_bits(int count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

int rice_k(uint32_t n) {
  if (n >= kRiceScale) return 0;
  return std::min(15, static_cast<int>(std::bit_width(kRiceScale / n)) - 1);
}

// Small rooms by insertion; larger ones by their low byte, then stably by their high one.
void sort_room(const uint16_t* in, uint32_t n, uint16_t* out) {
  if (n < 48) {
    if (in != out) std::copy(in, in + n, out);
    for (uint32_t i = 1; i < n; ++i) {
      const uint16_t v = out[i];
      uint32_t j = i;
      for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
      out[j] = v;
    }
    return;
  }
  thread_local std::vector<uint16_t> between;
  between.resize(n);
  uint32_t low[256] = {}, high[256] = {};
  for (uint32_t i = 0; i < n; ++i) {
    ++low[in[i] & 0xff];
    ++high[in[i] >> 8];
  }
  uint32_t at_low = 0, at_high = 0;
  for (int v = 0; v < 256; ++v) {
    const uint32_t l = low[v], h = high[v];
    low[v] = at_low;
    high[v] = at_high;
    at_low += l;
    at_high += h;
  }
  uint16_t* mid = between.data();
  for (uint32_t i = 0; i < n; ++i) mid[low[in[i] & 0xff]++] = in[i];
  for (uint32_t i = 0; i < n; ++i) out[high[mid[i] >> 8]++] = mid[i];
}

void room_writer::put(uint64_t bits, int count) {
  acc_ |= bits << have_;
  have_ += count;
  if (have_ >= 32) {
    words_->push_back(static_cast<uint32_t>(acc_));
    acc_ >>= 32;
    have_ -= 32;
  }
}

void room_writer::put_unary(uint32_t zeros) {
  for (; zeros >= 32; zeros -= 32) put(0, 32);
  put(uint64_t{1} << zeros, static_cast<int>(zeros) + 1);
}

void room_writer::put_gamma(uint32_t x) {
  const int bits = static_cast<int>(std::bit_width(x)) - 1;
  put_unary(static_cast<uint32_t>(bits));
  put(x & low_bits(bits), bits);
}

void room_writer::add(int b, const uint16_t* sorted, uint32_t n) {
  put_gamma(static_cast<uint32_t>(b - last_));
  put_gamma(n);
  last_ = b;
  ++rooms_;
  values_ += n;
  const int k = rice_k(n);
  const uint32_t mask = static_cast<uint32_t>(low_bits(k));
  // The words are made room for at once and written through a pointer: the gaps sum to 65535
  // at most, so their unary parts take at most 65535 >> k zeros besides a one each.
  const size_t at = words_->size();
  words_->resize(at + (uint64_t{n} * (k + 1) + (kTop >> k) + 63) / 32 + 1);
  uint32_t* out = words_->data() + at;
  uint64_t acc = acc_;
  int have = have_;
  auto emit = [&](uint64_t bits, int count) {  // count <= 32
    acc |= bits << have;
    have += count;
    if (have >= 32) {
      *out++ = static_cast<uint32_t>(acc);
      acc >>= 32;
      have -= 32;
    }
  };
  uint32_t before = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t gap = sorted[i] - before;
    before = sorted[i];
    uint32_t q = gap >> k;
    if (q + 1 + k <= 32) {
      emit(uint64_t{1} << q | uint64_t{gap & mask} << (q + 1), static_cast<int>(q + 1) + k);
      continue;
    }
    for (; q >= 32; q -= 32) emit(0, 32);
    emit(uint64_t{1} << q, static_cast<int>(q) + 1);
    emit(gap & mask, k);
  }
  words_->resize(static_cast<size_t>(out - words_->data()));
  acc_ = acc;
  have_ = have;
}

void room_writer::finish() {
  if (have_ > 0) words_->push_back(static_cast<uint32_t>(acc_));
  acc_ = 0;
  have_ = 0;
}

bool room_reader::fill(int need) {
  while (have_ < need && words_ < end_) {
    acc_ |= uint64_t{*words_++} << have_;
    have_ += 32;
  }
  if (have_ < need) short_ = true;
  return have_ >= need;
}

uint32_t room_reader::take(int count) {
  const uint32_t v = static_cast<uint32_t>(acc_ & low_bits(count));
  acc_ = count >= 64 ? 0 : acc_ >> count;
  have_ -= count;
  return v;
}

// Unused bits above have_ are zero, so a zero window is all zeros.
bool room_reader::unary(uint32_t most, uint32_t* zeros) {
  uint32_t z = 0;
  for (;;) {
    if (!fill(1)) return false;
    if (acc_ != 0) {
      const int t = std::countr_zero(acc_);
      z += static_cast<uint32_t>(t);
      take(t + 1);
      break;
    }
    z += static_cast<uint32_t>(have_);
    acc_ = 0;
    have_ = 0;
    if (z > most) return false;
  }
  if (z > most) return false;
  *zeros = z;
  return true;
}

bool room_reader::gamma(int most_bits, uint32_t* x) {
  uint32_t bits = 0;
  if (!unary(static_cast<uint32_t>(most_bits), &bits) || !fill(static_cast<int>(bits)))
    return false;
  *x = uint32_t{1} << bits | take(static_cast<int>(bits));
  return true;
}

bool room_reader::next(int buckets, uint32_t most, int* b, uint32_t* n, const char** why) {
  uint32_t gap = 0, count = 0;
  if (!gamma(16, &gap) || gamma(24, &count) == false) {
    *why = "a room's bucket or count coded past its record";
    return false;
  }
  if (last_ + int64_t{gap} >= buckets) {
    *why = "a room past the last bucket";
    return false;
  }
  if (count > most) {
    *why = "a room of more values than its record";
    return false;
  }
  last_ += static_cast<int>(gap);
  *b = last_;
  *n = count;
  return true;
}

bool room_reader::values(uint32_t n, uint16_t* to, const char** why) {
  const int k = rice_k(n);
  const uint64_t mask = low_bits(k);
  uint32_t v = 0;
  uint32_t i = 0;
  // A dense room (k 0, the rooms of 2 ranks) is its values' gaps in unary: every one bit of
  // the bits at hand ends a value, the zeros before it its gap, so they are read a one at a
  // time, clearing each. A run of zeros past the bits at hand goes the careful way below.
  while (k == 0 && i < n) {
    if (have_ < 32 && words_ < end_) {
      acc_ |= uint64_t{*words_++} << have_;
      have_ += 32;
    }
    uint64_t ones = acc_;
    if (ones == 0) break;
    int used = 0;
    for (; ones != 0 && i < n; ones &= ones - 1) {
      const int t = std::countr_zero(ones);
      v += static_cast<uint32_t>(t - used);
      used = t + 1;
      if (v > kTop) {
        *why = "a value past 65535";
        return false;
      }
      to[i++] = static_cast<uint16_t>(v);
    }
    acc_ >>= used;  // used <= have_ < 64
    have_ -= used;
  }
  for (; i < n; ++i) {
    // Most codes lie whole in the bits at hand, once they are topped up past 32: read at
    // once. The rest, and every fault, go the careful way below.
    if (have_ < 32 && words_ < end_) {
      acc_ |= uint64_t{*words_++} << have_;
      have_ += 32;
    }
    if (acc_ != 0) {
      const int t = std::countr_zero(acc_);
      const int used = t + 1 + k;
      if (used <= have_) {
        v += static_cast<uint32_t>(t) << k | static_cast<uint32_t>((acc_ >> (t + 1)) & mask);
        acc_ >>= used;
        have_ -= used;
        if (v > kTop) {
          *why = "a value past 65535";
          return false;
        }
        to[i] = static_cast<uint16_t>(v);
        continue;
      }
    }
    uint32_t q = 0;
    if (!unary((kTop - v) >> k, &q) || !fill(k)) {
      *why = short_ ? "a room coded past its record" : "a value past 65535";
      return false;
    }
    v += q << k | take(k);
    if (v > kTop) {
      *why = "a value past 65535";
      return false;
    }
    to[i] = static_cast<uint16_t>(v);
  }
  return true;
}

bool room_reader::finished(const char** why) const {
  if (words_ != end_ || acc_ != 0 || have_ >= 32) {
    *why = "a coded record with bits over";
    return false;
  }
  return true;
}

}  // namespace hoppath
