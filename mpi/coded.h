// Rooms as the ranks ship them: a room of a bucket is a multiset of 16-bit values (the offsets
// of a direct table's slots, or a CRC's keys), and a multiset needs no order. Sorted, its
// values are told by their gaps, which are small where the room is dense: a room of n values
// has gaps of about 65536 / n, near a geometric spread, and a Rice code with 2^k near
// 0.69 * 65536 / n spends within about a tenth of a bit of that spread's entropy on each
// (about log2(e * 65536 / n) bits: 8.4 for 512 values, 11.7 for 50, against 16 raw). A room of
// an interval is dense: 65,536 offsets a bucket in all, 2 or 3 bits each.
//
// A coded record holds the rooms of one table for ascending buckets, as one stream of bits,
// low bit first in 32-bit words: for each room the gap from the bucket before (the first one's
// number plus one) and its count, each in Elias's gamma code, then its values' gaps from 0 and
// one another, each in the Rice code of k = rice_k(count): the gap >> k in unary (that many
// zeros and a one), its low k bits after. The stream ends on the last room, its last word's
// unused bits zero.
//
// A coded record comes from another rank: the reader checks every field before it is used (a
// bucket past the last, a count of none or more than the record's, a value past 65535, a code
// that runs past the record or leaves bits over) and reads nothing past its words.
#ifndef HOPPATH_MPI_CODED_H_
#define HOPPATH_MPI_CODED_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hoppath {

// The Rice parameter of a room of n values.
int rice_k(uint32_t n);

// Sorts n values of `in` into `out`; `in` may be `out`.
void sort_room(const uint16_t* in, uint32_t n, uint16_t* out);

// Writes one coded stream to the end of `words`: rooms in ascending buckets, then finish().
class room_writer {
 public:
  explicit room_writer(std::vector<uint32_t>* words) : words_(words) {}
  // n > 0 sorted values of bucket b, which is above the last one added.
  void add(int b, const uint16_t* sorted, uint32_t n);
  void finish();
  uint32_t rooms() const { return rooms_; }
  uint64_t values() const { return values_; }

 private:
  void put(uint64_t bits, int count);  // count <= 32
  void put_unary(uint32_t zeros);
  void put_gamma(uint32_t x);  // x >= 1

  std::vector<uint32_t>* words_;
  uint64_t acc_ = 0;
  int have_ = 0;
  int last_ = -1;
  uint32_t rooms_ = 0;
  uint64_t values_ = 0;
};

// Reads one coded stream of `n` words, room by room.
class room_reader {
 public:
  room_reader(const uint32_t* words, size_t n) : words_(words), end_(words + n) {}
  // The next room's bucket (below `buckets`) and count, of at most `most` values; false with
  // *why set when it is malformed. Then values() of that many.
  bool next(int buckets, uint32_t most, int* b, uint32_t* n, const char** why);
  bool values(uint32_t n, uint16_t* to, const char** why);
  // Whether the stream ended where it should: every word read, the bits over zero.
  bool finished(const char** why) const;

 private:
  bool fill(int need);
  bool unary(uint32_t most, uint32_t* zeros);
  bool gamma(int most_bits, uint32_t* x);
  uint32_t take(int count);  // count <= 32, after fill(count)

  const uint32_t* words_;
  const uint32_t* end_;
  uint64_t acc_ = 0;
  int have_ = 0;
  int last_ = -1;
  bool short_ = false;  // a code ran past the words
};

}  // namespace hoppath

#endif  // HOPPATH_MPI_CODED_H_
