#pragma once
// Start codes and stream ids of ISO/IEC 13818-1 and 13818-2 that the recorder relies on.
#include <cstdint>

namespace stream_id {
inline constexpr uint32_t start_code_prefix = 0x000001;  // the 24 bits before every start code
inline constexpr uint8_t sequence_header = 0xB3;   // video sequence_header_code
inline constexpr uint8_t group_of_pictures = 0xB8; // video group_start_code
inline constexpr uint8_t pack_start = 0xBA;        // pack_start_code
inline constexpr uint8_t system_header = 0xBB;     // system_header_start_code
inline constexpr uint8_t all_audio_streams = 0xB8;  // system header entry for every MPEG audio stream
inline constexpr uint8_t all_video_streams = 0xB9;  // system header entry for every video stream
inline constexpr uint8_t private_stream_1 = 0xBD;  // carries AC-3
inline constexpr uint8_t padding_stream = 0xBE;    // padding_stream
inline constexpr uint8_t private_stream_2 = 0xBF;  // DVD-Video navigation data
inline constexpr uint8_t mpeg_audio_first = 0xC0;  // MPEG audio streams 0xC0..0xDF
inline constexpr uint8_t mpeg_audio_last = 0xDF;
inline constexpr uint8_t video_first = 0xE0;       // MPEG video streams 0xE0..0xEF
inline constexpr uint8_t video_last = 0xEF;

// The first payload bytes of private stream 1 that carry teletext (EN 300 472: data_identifier
// 0x10..0x1F, then data units of 0x2C bytes) or DVB subtitles (EN 300 743: data_identifier 0x20,
// subtitle_stream_id 0x00, then segments that begin with their sync byte).
inline constexpr uint8_t teletext_data_first = 0x10;
inline constexpr uint8_t teletext_data_last = 0x1F;
inline constexpr uint8_t teletext_data_unit_length = 0x2C;
inline constexpr uint8_t teletext_unit_ids[] = {0x02, 0x03, 0xC0, 0xC1, 0xFF};  // data_unit_id
inline constexpr uint8_t dvb_subtitle_data = 0x20;
inline constexpr uint8_t dvb_subtitle_stream = 0x00;
inline constexpr uint8_t dvb_subtitle_segment_sync = 0x0F;

inline constexpr uint8_t video_family_mask = 0xF0;       // id & mask == video_first for every video id
inline constexpr uint8_t exact_mask = 0xFF;
inline constexpr uint8_t any_mask = 0x00;
}  // namespace stream_id

inline bool is_video_sid(uint8_t id) { return id >= stream_id::video_first && id <= stream_id::video_last; }
inline bool is_mpeg_audio_sid(uint8_t id) {
  return id >= stream_id::mpeg_audio_first && id <= stream_id::mpeg_audio_last;
}
inline bool is_audio_sid(uint8_t id) { return is_mpeg_audio_sid(id) || id == stream_id::private_stream_1; }
