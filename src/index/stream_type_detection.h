#pragma once
// Stream type detection for channels that are not told whether they carry video or audio: a PES
// header of a video or audio id counts once the next header of the same id follows where its
// PES_packet_length says. Push-style, like the scanners: each call examines what has arrived.
#include <cstdint>
#include <optional>

#include "index/byte_source.h"
#include "index/stream_coding.h"

// Payload bytes of the first unit that tell private stream 1's codings apart.
inline constexpr int32_t kCodingProbeBytes = 3;

// The coding of a stream whose first unit came with this stream id and begins with these payload
// bytes (length of them, up to kCodingProbeBytes): decided once per channel. Private stream 1 is
// teletext or DVB subtitles where its first bytes say so, else AC-3.
stream_coding detected_coding(uint8_t first_stream_id, const uint8_t* payload, int32_t length);

class stream_type_detection {
 public:
  // stream_kind::video or stream_kind::audio once found; nullopt while more bytes are needed. Ends the process
  // when the first 100,000 bytes tell nothing.
  std::optional<stream_kind> detect(byte_source& source);

 private:
  enum class step { find_header, read_header, read_successor, find_successor };

  step step_ = step::find_header;
  bool searching_ = false;
  stream_pos pos_ = 0;
  stream_pos search_from_ = 0;  // where the search for the header after pos_ goes on
  stream_pos successor_ = 0;
  stream_pos successor_examined_ = 0;
  uint8_t id_ = 0;
};
