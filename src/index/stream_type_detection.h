#pragma once
// Stream type detection for channels that are not told whether they carry video or audio: a PES
// header of a video or audio id counts once the next header of the same id follows where its
// PES_packet_length says. Push-style, like the scanners: each call examines what has arrived.
#include <cstdint>
#include <optional>

#include "index/byte_source.h"
#include "index/stream_coding.h"

// The coding of a stream whose first unit came with this stream id: decided once per channel.
// Private stream 1 is taken for AC-3, the one coding of it that the recorder packs.
stream_coding detected_coding(uint8_t first_stream_id);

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
