// The literal engine: one derivative at a time, five full hashes, five increments.
//
// It is kept as the model every faster engine is tested against, so it stays plain.
#ifndef HOPPATH_ENGINE_LITERAL_H_
#define HOPPATH_ENGINE_LITERAL_H_

#include <cstdint>

namespace hoppath {

struct play_state;
struct tally;

// The five hashes of a 128-byte text, in table order. The CRC tables must be built.
void hash_text(const char* text, uint32_t* hashes);

// Hashes the 64 derivatives of the tour in squares[0..63] and counts them in t; prints the
// first tour; runs the report at each report moment.
void hash_tour(tally& t, const int32_t* squares);

// play's on_tour for this engine: hash_tour of s.moves, with the tally that counted points to.
void hash_found_tour(play_state& s, void* counted);

}  // namespace hoppath

#endif  // HOPPATH_ENGINE_LITERAL_H_
