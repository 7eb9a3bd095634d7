#pragma once
// The navigation pack that opens every VOBU of a DVD-Video recording: the pack header, the DVD
// system header, then a PCI and a DSI packet in private stream 2. The two packets are left empty:
// their fields (addresses, times) are the authoring tool's to fill once the VOBUs are laid out.
#include <cstdint>

#include "mux/pack_buffer.h"
#include "mux/system_header.h"

// The decoder buffers of DVD-Video, per stream class.
inline constexpr pstd_buffer_bound kDvdVideoBufferBound{1, 232};          // 232 KiB, all video
inline constexpr pstd_buffer_bound kDvdMpegAudioBufferBound{0, 32};      // 4 KiB, each MPEG audio stream
inline constexpr pstd_buffer_bound kDvdPrivateStream1BufferBound{1, 58};  // 58 KiB, private stream 1
inline constexpr pstd_buffer_bound kDvdPrivateStream2BufferBound{1, 2};   // 2 KiB, navigation data

inline constexpr int kNavSystemHeaderSize = 24;  // 00 00 01 BB, header_length 18
inline constexpr int kPciPacketOffset = kPackHeaderSize + kNavSystemHeaderSize;  // 38
inline constexpr int kPciPacketLength = 980;     // PES_packet_length: sub-stream id and 979 bytes
inline constexpr int kDsiPacketOffset = 1024;
inline constexpr int kDsiPacketLength = 1018;    // sub-stream id and 1017 bytes
inline constexpr uint8_t kPciSubstreamId = 0x00;
inline constexpr uint8_t kDsiSubstreamId = 0x01;

// Builds the whole 2048-byte navigation pack (SCR 0; the loop writes the SCR as for any pack).
void init_navigation_pack(pack_buffer& pack);
