// The orderly end of a program stream, and every file change, completes the audio frame in
// progress of every audio stream, so that no file ends in a cut frame that decoders report as
// broken and the next file begins at a frame. The last pack of such a tail is filled up with a
// padding stream (ISO/IEC 13818-1 2.4.3.7, padding_stream). The next file's first packet of the
// stream may carry less than a pack's room, as much as its decoder buffer can take at once, so
// that every audio stream can begin the file right after its first video pack. After a loss the
// tail takes what arrived after the last listed unit (the scanner lists a packet only once the
// next header came), and a frame that did not come whole is cut from the pack it begins in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/stream_loss.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "mux/audio_packer.h"
#include "mux/pack_header.h"
#include "mux/padding_packet.h"
#include "mux/timing.h"

namespace {
constexpr int kMinFirstPayload = 256;  // less waits for room rather than go out in a sliver

constexpr uint8_t kStuffingByte = 0xFF;
constexpr int kFrameCountOffset = 1;  // in the AC-3 sub-stream header
constexpr int kFirstUnitPointerOffset = 2;

// Room too small for a padding packet becomes stuffing bytes at the end of the PES header: the
// packet's data moves up by that much.
void stuff_header(uint8_t* header, uint8_t* data_end, int stuffing) {
  uint8_t* data = header + kPesFixedHeaderSize + header[kPesHeaderDataLengthOffset];
  std::memmove(data + stuffing, data, static_cast<size_t>(data_end - data));
  std::memset(data, kStuffingByte, static_cast<size_t>(stuffing));
  header[kPesHeaderDataLengthOffset] = static_cast<uint8_t>(header[kPesHeaderDataLengthOffset] + stuffing);
}
}  // namespace

int32_t audio_packer::bytes_into_frame() const {
  if (first_fill_) return 0;
  return frames_.bytes_into_frame();
}

bool audio_packer::cut_before_frame(pack_buffer& pack, int32_t into_frame) const {
  uint8_t* header = pack.bytes + kPackHeaderSize;
  uint8_t* payload = header + kPesFixedHeaderSize + header[kPesHeaderDataLengthOffset] + substream_header_size();
  uint8_t* const end = pack.bytes + kPackSize;
  if (into_frame <= 0) return true;
  if (into_frame >= end - payload) return false;  // the pack holds nothing but that frame
  const int frames_left = frames_in_pack_ - 1;
  if (frames_left == 0 && (header[kPesPtsFlagsOffset] & kPtsOnlyFlags) != 0) {
    // The PTS belonged to the frame that goes: its field becomes stuffing.
    fill_pes_pts_stuffing(header);
  }
  if (substream_header_size() > 0) {
    uint8_t* sub = payload - substream_header_size();
    sub[kFrameCountOffset] = static_cast<uint8_t>(frames_left);
    if (frames_left == 0) sub[kFirstUnitPointerOffset] = sub[kFirstUnitPointerOffset + 1] = 0;
  }
  uint8_t* cut = end - into_frame;
  if (into_frame < kPaddingHeaderSize) {
    stuff_header(header, cut, into_frame);
  } else {
    write_padding_packet(cut, into_frame);
  }
  fill_pes_len(header, static_cast<int>((into_frame < kPaddingHeaderSize ? end : cut) - header) - kPesLengthFieldEnd);
  return true;
}

int32_t audio_packer::bytes_to_frame_end() const {
  if (first_fill_) return 0;
  return frames_.bytes_to_frame_end();
}

// A tail packet completes a frame, so none begins in it: no PTS.
void audio_packer::fill_tail(pack_buffer& pack, int32_t& tail_left) {
  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, stream_id(), 0, 0);
  const int sub = substream_header_size();
  uint8_t* out = header + kPesFixedHeaderSize + sub;
  int free = room - kPesFixedHeaderSize - sub;
  pack.scr = next_audio_pts() - kAudioScrLead;
  const bool header_pending = frames_.header_incomplete();
  int n = tail_left < free ? tail_left : free;
  // The padding packet needs its own header; what does not fit goes into one more pack.
  if (free - n > 0 && free - n < kPaddingHeaderSize) n = free - kPaddingHeaderSize;
  pack.load.clear();
  audio_frames begun = copy_audio_payload(out, n, pack.load);
  if (sub > 0) write_substream_header(header + kPesFixedHeaderSize, begun);
  // The rest of an incomplete frame header tells how long the frame is. Otherwise the tail only
  // shrinks: damaged bytes that make the follower lose the frame and find another one end the
  // tail, instead of completing frame after frame for as long as the stream delivers.
  const int32_t rest = bytes_to_frame_end();
  tail_left = header_pending || rest < tail_left ? rest : 0;
  pack.load.rest_of_unit = tail_left;
  uint8_t* end = out + n;
  fill_pes_len(header, static_cast<int>(end - header) - kPesLengthFieldEnd);
  if (end < pack.bytes + kPackSize) write_padding_packet(end, static_cast<int>(pack.bytes + kPackSize - end));
  pack.cursor = kPackSize;
}

void audio_packer::fill_first_pack(pack_buffer& pack, int32_t buffer_room) {
  const int sub = substream_header_size();
  const int full = kPackSize - pack.cursor - kPesHeaderWithPtsSize - sub;
  if (first_fill_ || buffer_room >= full) {
    fill_pack(pack);
    return;
  }
  uint8_t* header = pack.bytes + pack.cursor;
  write_pes_header(header, stream_id(), 0, 0);
  uint8_t* payload = header + kPesHeaderWithPtsSize + sub;
  int n = std::max(buffer_room, kMinFirstPayload);
  if (full - n < kPaddingHeaderSize) n = full - kPaddingHeaderSize;
  pack.scr = next_audio_pts() - kAudioScrLead;
  pack.load.clear();
  const audio_frames begun = copy_audio_payload(payload, n, pack.load);
  if (begun.count > 0) {
    fill_pes_pts(header, begun.time);
  } else {
    std::memmove(header + kPesFixedHeaderSize + sub, payload, static_cast<size_t>(n));
    payload = header + kPesFixedHeaderSize + sub;
  }
  if (sub > 0) write_substream_header(header + kPesFixedHeaderSize + header[kPesHeaderDataLengthOffset], begun);
  frames_in_pack_ = begun.count;
  uint8_t* end = payload + n;
  fill_pes_len(header, static_cast<int>(end - header) - kPesLengthFieldEnd);
  write_padding_packet(end, static_cast<int>(pack.bytes + kPackSize - end));
  pack.load.rest_of_unit = frames_.bytes_to_frame_end();
  pack.cursor = kPackSize;
}

void audio_packer::end_after_loss(pack_buffer& pending, loss_output& out) {
  if (pending.cursor != kPackSize) return;  // its filling was cut short
  const int32_t into_frame = bytes_into_frame();
  std::vector<pack_buffer> tail;
  try {
    for (int32_t left = bytes_to_frame_end(); left > 0;) {
      init_pack_header(tail.emplace_back());
      fill_tail(tail.back(), left);
    }
  } catch (const stream_lost&) {
    if (cut_before_frame(pending, into_frame)) out.write_ahead(pending);
    return;
  }
  out.write_ahead(pending);
  for (pack_buffer& rest : tail) out.write_ahead(rest);
}
