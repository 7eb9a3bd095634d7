#pragma once
// The received bytes of one stream as the scanners read them: addressed by stream position, and
// possibly not all there yet. Nothing here waits: a read past the bytes that have arrived says
// "not yet", and the scanner tries again once more have come.
#include <cstdint>

#include "index/stream_pos.h"

class byte_source {
 public:
  // A search that ran out of arrived bytes before it found a match or reached its end.
  static constexpr stream_pos kNotYet = -2;

  virtual ~byte_source() = default;

  // The first position p in [from, end) where the bytes read 00 00 01 c with (c & mask) == value,
  // c into *code when given. kNoPosition when the range holds none. kNotYet when the bytes that
  // have arrived hold none: *examined is then where the search can go on (candidates before it
  // were all examined).
  virtual stream_pos search(stream_pos from, stream_pos end, uint8_t value, uint8_t mask, uint8_t* code,
                            stream_pos* examined) = 0;
  // Copies n bytes from pos; false, copying nothing, while they have not all arrived.
  virtual bool copy(stream_pos pos, uint8_t* destination, int32_t n) = 0;
  // The length of the n bytes from pos (all arrived) without the zero bytes of padding at their
  // end, of which a few are kept.
  virtual int32_t remove_padding(stream_pos pos, int32_t n) = 0;
  // The bytes before pos are no longer needed.
  virtual void discard_to(stream_pos pos) = 0;
  // How many bytes the source can hold at once: a search that finds nothing in this many bytes
  // finds nothing at all.
  virtual int32_t capacity() const = 0;
};
