#include "mux/navigation_pack.h"

#include <cstring>

#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"
#include "mux/system_header.h"

namespace {
// The same for every recording: it bounds what DVD-Video allows, not what this recording holds.
// audio_bound 8, the most DVD-Video allows; one P-STD bound per stream class (ISO/IEC 13818-1
// 2.5.3.5).
constexpr int kDvdAudioBound = 8;
constexpr system_header_entry kDvdStreamBounds[] = {
    {stream_id::all_video_streams, kDvdVideoBufferBound},
    {stream_id::all_audio_streams, kDvdMpegAudioBufferBound},
    {stream_id::private_stream_1, kDvdPrivateStream1BufferBound},
    {stream_id::private_stream_2, kDvdPrivateStream2BufferBound},
};

void write_private_stream_2(uint8_t* packet, int length, uint8_t substream_id) {
  write_packet_start(packet, stream_id::private_stream_2);
  fill_pes_len(packet, length);
  packet[kPesLengthFieldEnd] = substream_id;
}
}  // namespace

void init_navigation_pack(pack_buffer& pack) {
  std::memset(pack.bytes, 0, sizeof pack.bytes);
  init_pack_header(pack);
  system_header header;
  build_system_header(header, kDvdAudioBound, kDvdStreamBounds, sizeof kDvdStreamBounds / sizeof kDvdStreamBounds[0]);
  std::memcpy(pack.bytes + kPackHeaderSize, header.bytes, static_cast<size_t>(header.length));
  write_private_stream_2(pack.bytes + kPciPacketOffset, kPciPacketLength, kPciSubstreamId);
  write_private_stream_2(pack.bytes + kDsiPacketOffset, kDsiPacketLength, kDsiSubstreamId);
  pack.cursor = kPackSize;
}
