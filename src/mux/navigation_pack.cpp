#include "mux/navigation_pack.h"

#include <cstring>

#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"
#include "mux/pes_header.h"

namespace {
// The same for every recording: it bounds what DVD-Video allows, not what this recording holds.
// rate_bound 25200; audio_bound 8 (the most DVD-Video allows), fixed_flag 0, CSPS_flag 0; audio
// and video locked, video_bound 1; then one P-STD bound per stream class (ISO/IEC 13818-1
// 2.5.3.5): all video streams (0xB9) 232 x 1024 bytes, all MPEG audio streams (0xB8) 32 x 128
// bytes, private stream 1 58 x 1024 bytes, private stream 2 2 x 1024 bytes.
constexpr uint8_t kDvdSystemHeader[kNavSystemHeaderSize] = {
    0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x20, 0xE1, 0x7F,
    0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};

void write_private_stream_2(uint8_t* packet, int length, uint8_t substream_id) {
  write_packet_start(packet, stream_id::private_stream_2);
  fill_pes_len(packet, length);
  packet[kPesLengthFieldEnd] = substream_id;
}
}  // namespace

void init_navigation_pack(pack_buffer& pack) {
  std::memset(pack.bytes, 0, sizeof pack.bytes);
  init_pack_header(pack);
  std::memcpy(pack.bytes + kPackHeaderSize, kDvdSystemHeader, sizeof kDvdSystemHeader);
  write_private_stream_2(pack.bytes + kPciPacketOffset, kPciPacketLength, kPciSubstreamId);
  write_private_stream_2(pack.bytes + kDsiPacketOffset, kDsiPacketLength, kDsiSubstreamId);
  pack.cursor = kPackSize;
}
