#pragma once
// What a channel is opened for, and what its stream turned out to carry. The coding is decided
// once, by detection, when the stream's first unit is indexed; everything after asks the coding,
// never the stream id, which the multiplexer renumbers and which private stream 1 shares among
// several codings.
#include <cstdint>

// The scanner a channel's list indexes with: told by the stream's place in the PID list, or
// found out from the bytes (detect) where the place tells nothing ("-pes").
enum class stream_kind : uint8_t { detect, video, audio };

enum class stream_coding : uint8_t { mpeg_video, mpeg_audio, ac3, teletext, dvb_subtitles };

// "MPEG video", "MPEG audio", "AC-3", "teletext", "DVB subtitles".
const char* coding_name(stream_coding coding);

inline bool is_audio_coding(stream_coding coding) {
  return coding == stream_coding::mpeg_audio || coding == stream_coding::ac3;
}

inline bool carries_subtitles(stream_coding coding) {
  return coding == stream_coding::teletext || coding == stream_coding::dvb_subtitles;
}
