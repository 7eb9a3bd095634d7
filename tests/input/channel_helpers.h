#pragma once
// Looking at a live channel from the test: its buffer, its status line, a free UDP port.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "input/cstream.h"
#include "pes_reference.h"

namespace rx {

// Stream bytes [from, from + n) as the channel's buffer holds them.
Bytes buffer_bytes(CStream& stream, stream_pos from, int32_t n);

// Runs the receiving loop until the buffer holds at least n bytes or the limit passes (a bound
// for a stuck reception, not a speed check); returns the fill level seen last.
int32_t wait_for_fill(CStream& stream, int64_t n, std::chrono::seconds limit = std::chrono::seconds(20));

// The first position the channel still holds: the video indexer drops what precedes the first
// sequence header (its first unit starts there); the audio indexer drops nothing.
stream_pos first_held_position(CStream& stream);

// A UDP port above 1023 that was free a moment ago (bound to port 0, read, closed).
int free_udp_port();

// The fields of the long status line "rt:%04d bf:%05d dd:%5.1f pd:%6d rb:%4d pl:%4d".
struct status_fields {
  int rate;
  int max_read;
  double drift;
  int padding;
  int buffer_kib;
  int lost;
};
std::optional<status_fields> parse_status(const std::string& text);

// drift: the figure the output loop gives for "dd".
std::string status_line(CStream& stream, int capacity = kStatusCapacity, double drift = 0);

}  // namespace rx
