// The orderly end of a program stream completes the audio frame in progress of every audio
// stream, so that no recording ends in a cut frame that decoders report as broken. The last pack
// of such a tail is filled up with a padding stream (ISO/IEC 13818-1 2.4.3.7, padding_stream).
#include <cstring>

#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "mux/ac3_frame.h"
#include "mux/mpeg_audio_frame.h"
#include "mux/pack_header.h"
#include "mux/pes_header.h"

namespace {
constexpr uint8_t kPaddingByte = 0xFF;
constexpr int kPaddingHeaderSize = kPesLengthFieldEnd;  // start code, id and length: no flag bytes
constexpr int kFrameHeaderCopy = kAc3SyncInfoSize;
constexpr int kFirstFrameSearch = 2048;

void write_padding_packet(uint8_t* at, int size) {
  write_packet_start(at, stream_id::padding_stream);
  fill_pes_len(at, size - kPaddingHeaderSize);
  std::memset(at + kPaddingHeaderSize, kPaddingByte, static_cast<size_t>(size - kPaddingHeaderSize));
}
}  // namespace

int32_t CStream::bytes_to_frame_end() {
  if (kind == kind_video || first_fill) return 0;
  const bool ac3 = sid == stream_id::private_stream_1;
  stream_pos frame = unit.pos;
  if (!ac3) {
    // The first unit may begin inside a frame; follow the frames from the first frame start.
    uint8_t head[kFirstFrameSearch];
    int count = unit.len < kFirstFrameSearch ? unit.len : kFirstFrameSearch;
    buffer->CopyBuffer(unit.pos, head, count);
    int start = find_mpeg_audio_frame_start(head, count);
    if (start < 0) return 0;
    frame += start;
  }
  uint8_t header[kFrameHeaderCopy];
  while (frame < read_pos) {
    buffer->CopyBuffer(frame, header, kFrameHeaderCopy);
    int length = ac3 ? ac3_frame_bytes(header, kFrameHeaderCopy) : mpeg_audio_frame_length(header);
    if (length <= 0) return 0;
    frame += length;
  }
  return static_cast<int32_t>(frame - read_pos);
}

void CStream::fill_audio_tail(pack_buffer& pack, int32_t& tail_left) {
  int free = 0;
  double pts = 0;
  uint8_t* header = pack.bytes + pack.cursor;
  uint8_t* out = begin_audio_packet(pack, free, pts);
  int n = tail_left < free ? tail_left : free;
  // The padding packet needs its own header; what does not fit goes into one more pack.
  if (free - n > 0 && free - n < kPaddingHeaderSize) n = free - kPaddingHeaderSize;
  copy_audio_payload(out, n);
  tail_left -= n;
  uint8_t* end = out + n;
  fill_pes_len(header, static_cast<int>(end - header) - kPesLengthFieldEnd);
  if (end < pack.bytes + kPackSize) write_padding_packet(end, static_cast<int>(pack.bytes + kPackSize - end));
  pack.cursor = kPackSize;
}
