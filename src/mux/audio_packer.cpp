// Packing audio access units (MPEG audio or AC-3 in private stream 1) into the PES packet of one
// pack. A packet's PTS is the time of the first audio frame that begins in it (ISO/IEC 13818-1
// 2.4.3.7); a packet in which no frame begins carries none. The pack is due 50 ms before the
// time of its first payload byte.
#include "mux/audio_packer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "index/ac3_frame.h"
#include "index/header_fields.h"
#include "index/mpeg_audio_frame.h"
#include "index/pes_header.h"
#include "mux/pack_header.h"
#include "mux/timing.h"

namespace {
constexpr double kAudioGapTicks = 50000;
// Nominal playing time per payload byte, for the drift figure.
constexpr double kAc3FrameBytes = 1792, kAc3FrameSeconds = 0.032;
constexpr double kMpegFrameBytes = 576, kMpegFrameSeconds = 0.024;

int find_ac3_frame_start(const uint8_t* bytes, int count) {
  for (int i = 0; i + kAc3SyncInfoSize <= count; ++i) {
    if (ac3_frame_bytes(bytes + i, count - i) > 0) return i;
  }
  return -1;
}
}  // namespace

// The first packet begins at the first frame: an MPEG audio frame start must lie in the first
// unit; an AC-3 stream whose first unit holds no sync frame is searched for its first frame.
void audio_packer::align_first_audio_frame(uint8_t* scratch, int scratch_size) {
  cursor_.peek(scratch, scratch_size);
  const bool ac3 = carries_ac3();
  int skip = ac3 ? find_ac3_frame_start(scratch, scratch_size) : find_mpeg_audio_frame_start(scratch, scratch_size);
  if (skip < 0 || (ac3 && skip >= cursor_.left())) {
    frames_.search();
    return;
  }
  cursor_.skip(skip);
  if (cursor_.left() < 0) fatal_error("Begin of audio frame not found");
  frames_.begin_at_frame();
}

bool audio_packer::carries_ac3() const { return channel_.coding() == stream_coding::ac3; }

void audio_packer::take_first_audio_unit(uint8_t* scratch, int scratch_size) {
  first_fill_ = false;
  ticks_per_byte_ = carries_ac3() ? kDefaultAc3TicksPerByte : kDefaultMpegAudioTicksPerByte;
  frames_ = audio_frame_follower(carries_ac3());
  // Audio that plays before the first video sequence header is dropped.
  placement_.take_placed();
  while (placement_.unit().pts <= kStartLead) placement_.take_next();
  unit_pts_ = placement_.unit().pts;
  frame_time_ = unit_pts_;
  unit_anchored_ = false;
  bytes_since_anchor_ = 0;
  align_first_audio_frame(scratch, scratch_size);
}

// The received PTS of a unit belongs to the first frame that begins in it; the rate comes from
// the frame headers, so a lost or damaged unit does not disturb it.
void audio_packer::check_audio_gap() {
  double step = unit_pts_ - prev_unit_pts_;
  if (std::fabs(step) > kAudioGapTicks) {
    print_line("audio pts gap = %10.1f", std::fabs(step) / kTicksPerSecond);
  }
}

// The interpolated output time of the next payload byte.
double audio_packer::next_audio_pts() const {
  return ticks_per_byte_ * (placement_.unit().len - cursor_.left()) + unit_pts_;
}

// Copies n payload bytes, taking the next units as the current one is used up, and follows the
// frames in them: the result tells where the first frame that begins among them starts, its
// time, and how many begin.
double audio_packer::byte_time(int offset) const {
  return anchor_time_ + ticks_per_byte_ * static_cast<double>(bytes_since_anchor_ + offset);
}

audio_packer::audio_frames audio_packer::copy_audio_payload(uint8_t* out, int n, packet_load& load) {
  audio_frames result;
  int written = 0;
  while (n > 0) {
    int chunk = cursor_.copy(out, n);
    audio_frame_follower::starts found = frames_.feed(out, chunk);
    if (found.first >= 0) {
      if (!unit_anchored_ && has_pts(placement_.unit())) {
        anchor_time_ = unit_pts_;
        bytes_since_anchor_ = -found.first;
      }
      unit_anchored_ = true;
      if (result.count == 0) {
        result.first = written + found.first;
        result.time = byte_time(found.first);
      }
      result.count += found.count;
      // The end of the frame in progress leaves with it, each frame that begins here at its own
      // time (those between the first and the last with the last).
      const double last_time = byte_time(found.last);
      load.add(frame_time_, found.first);
      load.add(last_time, found.last - found.first, byte_time(found.first));
      load.add(last_time, chunk - found.last);
      frame_time_ = last_time;
    } else {
      load.add(frame_time_, chunk);
    }
    if (frames_.has_rate()) ticks_per_byte_ = frames_.ticks_per_byte();
    bytes_since_anchor_ += chunk;
    out += chunk;
    written += chunk;
    n -= chunk;
    if (cursor_.left() > 0) continue;

    const int32_t previous_length = placement_.unit().len;
    // An audio unit is due where the bytes of the one before end at the current rate.
    placement_.take_next(unit_pts_ + ticks_per_byte_ * previous_length);
    unit_anchored_ = false;
    prev_unit_pts_ = unit_pts_;
    if (has_pts(placement_.unit())) {
      unit_pts_ = placement_.unit().pts;
      check_audio_gap();
    } else {
      // No PTS received: the unit follows on from the previous one at the current rate.
      unit_pts_ = prev_unit_pts_ + ticks_per_byte_ * previous_length;
    }
  }
  return result;
}

// AC-3 in private stream 1: sub-stream number, the frames that begin in the packet, and a pointer
// to the first of them counted from the pointer's last byte (0 when none begins).
void audio_packer::write_substream_header(uint8_t* at, const audio_frames& begun) const {
  at[0] = substream_;
  at[1] = static_cast<uint8_t>(begun.count);
  int pointer = begun.count > 0 ? begun.first + 1 : 0;
  at[2] = static_cast<uint8_t>(pointer >> 8);
  at[3] = static_cast<uint8_t>(pointer);
}

int audio_packer::substream_header_size() const { return carries_ac3() ? kAc3SubstreamHeaderSize : 0; }

void audio_packer::fill_pack(pack_buffer& pack) {
  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, stream_id(), 0, 0);
  fill_pes_len(header, room - kPesLengthFieldEnd);
  const int sub = substream_header_size();
  // The payload goes behind a PTS first; it moves up when no frame begins in it.
  uint8_t* payload = header + kPesHeaderWithPtsSize + sub;
  int free = room - kPesHeaderWithPtsSize - sub;
  if (first_fill_) take_first_audio_unit(payload, free);
  const double first_byte_time = next_audio_pts();
  pack.scr = first_byte_time - kAudioScrLead;

  packet_load& load = pack.load;
  load.clear();
  audio_frames begun = copy_audio_payload(payload, free, load);
  if (begun.count > 0) {
    fill_pes_pts(header, begun.time);
  } else if (frames_.bytes_to_frame_end() < kPtsFieldSize) {
    // The PTS room filled up would begin the next frame (or one that cannot be told) in a packet
    // without a PTS: it stays, as stuffing.
    fill_pes_pts_stuffing(header);
  } else {
    uint8_t* moved = header + kPesFixedHeaderSize + sub;
    std::memmove(moved, payload, static_cast<size_t>(free));
    audio_frames late = copy_audio_payload(moved + free, kPtsFieldSize, load);
    if (late.count > 0) begun = {free + late.first, late.count, late.time};
    free += kPtsFieldSize;
  }
  if (sub > 0) write_substream_header(header + kPesFixedHeaderSize + header[kPesHeaderDataLengthOffset], begun);
  frames_in_pack_ = begun.count;
  audio_seconds_ += carries_ac3() ? free / kAc3FrameBytes * kAc3FrameSeconds : free / kMpegFrameBytes * kMpegFrameSeconds;
  drift_ = audio_seconds_ - first_byte_time / kTicksPerSecond;
  load.rest_of_unit = frames_.bytes_to_frame_end();
  pack.cursor = kPackSize;
}
