#pragma once
// The PES headers that pack filling and the separate-stream writer build (ISO/IEC 13818-1 2.4.3.6).
#include <cstdint>

inline constexpr uint8_t kPesMarkerFlags = 0x80;        // '10' then no flags
inline constexpr uint8_t kDataAlignmentIndicator = 0x04;
inline constexpr uint8_t kPtsOnlyFlags = 0x80;          // PTS_DTS_flags '10'

// packet_start_code_prefix 00 00 01 and the stream id.
inline void write_packet_start(uint8_t* h, uint8_t id) {
  h[0] = 0x00;
  h[1] = 0x00;
  h[2] = 0x01;
  h[3] = id;
}

// 00 00 01 id, length 0, then the three flag bytes (no PTS unless pts_flags says so).
inline void write_pes_header(uint8_t* h, uint8_t id, uint8_t pts_flags, uint8_t header_data_length) {
  write_packet_start(h, id);
  h[4] = 0;
  h[5] = 0;
  h[6] = kPesMarkerFlags;
  h[7] = pts_flags;
  h[8] = header_data_length;
}

// AC-3 in private stream 1: sub-stream number, number_of_frame_headers, first_access_unit_pointer.
inline constexpr int kAc3SubstreamHeaderSize = 4;
inline constexpr uint8_t kFirstAc3Substream = 0x80;
