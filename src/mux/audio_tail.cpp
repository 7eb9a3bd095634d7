// The orderly end of a program stream, and every file change, completes the audio frame in
// progress of every audio stream, so that no file ends in a cut frame that decoders report as
// broken and the next file begins at a frame. The last pack of such a tail is filled up with a
// padding stream (ISO/IEC 13818-1 2.4.3.7, padding_stream).
#include <cstring>

#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "mux/audio_packer.h"
#include "mux/pack_header.h"
#include "mux/timing.h"

namespace {
constexpr uint8_t kPaddingByte = 0xFF;
constexpr int kPaddingHeaderSize = kPesLengthFieldEnd;  // start code, id and length: no flag bytes

void write_padding_packet(uint8_t* at, int size) {
  write_packet_start(at, stream_id::padding_stream);
  fill_pes_len(at, size - kPaddingHeaderSize);
  std::memset(at + kPaddingHeaderSize, kPaddingByte, static_cast<size_t>(size - kPaddingHeaderSize));
}
}  // namespace

int32_t audio_packer::bytes_to_frame_end() const {
  if (first_fill_) return 0;
  return frames_.bytes_to_frame_end();
}

// A tail packet completes a frame, so none begins in it: no PTS.
void audio_packer::fill_audio_tail(pack_buffer& pack, int32_t& tail_left) {
  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, static_cast<uint8_t>(channel_.get_sid()), 0, 0);
  const int sub = substream_header_size();
  uint8_t* out = header + kPesFixedHeaderSize + sub;
  int free = room - kPesFixedHeaderSize - sub;
  pack.scr = next_audio_pts() - kAudioScrLead;
  const bool header_pending = frames_.header_incomplete();
  int n = tail_left < free ? tail_left : free;
  // The padding packet needs its own header; what does not fit goes into one more pack.
  if (free - n > 0 && free - n < kPaddingHeaderSize) n = free - kPaddingHeaderSize;
  audio_frames begun = copy_audio_payload(out, n);
  if (sub > 0) write_substream_header(header + kPesFixedHeaderSize, begun);
  // The rest of an incomplete frame header tells how long the frame is. Otherwise the tail only
  // shrinks: damaged bytes that make the follower lose the frame and find another one end the
  // tail, instead of completing frame after frame for as long as the stream delivers.
  const int32_t rest = bytes_to_frame_end();
  tail_left = header_pending || rest < tail_left ? rest : 0;
  uint8_t* end = out + n;
  fill_pes_len(header, static_cast<int>(end - header) - kPesLengthFieldEnd);
  if (end < pack.bytes + kPackSize) write_padding_packet(end, static_cast<int>(pack.bytes + kPackSize - end));
  pack.cursor = kPackSize;
}
