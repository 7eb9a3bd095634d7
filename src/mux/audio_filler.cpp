// Packing audio access units (MPEG audio or AC-3 in private stream 1) into the PES packet of one
// pack. Every packet carries the interpolated time of its first payload byte.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/fatal_error.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "mux/ac3_frame.h"
#include "mux/mpeg_audio_frame.h"
#include "mux/pack_header.h"
#include "mux/pes_header.h"
#include "mux/timing.h"

namespace {
constexpr uint8_t kAc3SubstreamHeader[] = {0x80, 0x02, 0x00, 0x01};  // sub-stream 0x80, 2 frames, pointer 1
constexpr double kAudioGapTicks = 50000;
// Nominal playing time per payload byte, for the drift figure.
constexpr double kAc3FrameBytes = 1792, kAc3FrameSeconds = 0.032;
constexpr double kMpegFrameBytes = 576, kMpegFrameSeconds = 0.024;
}  // namespace

int CStream::skip_to_audio_frame(uint8_t* scratch, int scratch_size) {
  buffer->CopyBuffer(read_pos, scratch, scratch_size);
  int skip = find_mpeg_audio_frame_start(scratch, scratch_size);
  if (skip <= 0) return 0;
  read_pos += skip;
  unit_left -= skip;
  return skip;
}

void CStream::update_ac3_rate() {
  uint8_t sync_info[kAc3SyncInfoSize];
  if (unit.len < kAc3SyncInfoSize) return;
  buffer->CopyBuffer(unit.pos, sync_info, kAc3SyncInfoSize);
  if (auto rate = ac3_ticks_per_byte(sync_info, kAc3SyncInfoSize)) ticks_per_byte = *rate;
}

void CStream::take_first_audio_unit(uint8_t* scratch, int scratch_size) {
  first_fill = false;
  ticks_per_byte = sid == stream_id::private_stream_1 ? kDefaultAc3TicksPerByte : kDefaultMpegAudioTicksPerByte;
  // Audio that plays before the first video sequence header is dropped.
  take_placed_unit();
  while (unit.pts <= kStartLead) {
    list->release();
    take_placed_unit();
  }
  unit_pts = unit.pts;
  if (sid == stream_id::private_stream_1) {
    update_ac3_rate();
    return;
  }
  skip_to_audio_frame(scratch, scratch_size);
  if (unit_left < 0) fatal_error("Begin of audio frame not found");
}

// The bytes that span the step from the previous unit's PTS to this one's are the previous unit's.
// AC-3 takes its rate from the sync frame instead: its packets may hold several frames.
void CStream::update_audio_rate(int32_t previous_length) {
  double step = unit_pts - prev_unit_pts;
  if (std::fabs(step) > kAudioGapTicks) {
    std::fprintf(stderr, "audio pts gap = %10.1f\n", std::fabs(step) / kTicksPerSecond);
    return;
  }
  if (sid == stream_id::private_stream_1) {
    update_ac3_rate();
  } else if (previous_length > 0) {
    ticks_per_byte = step / previous_length;
  }
}

// The interpolated output time of the next payload byte.
double CStream::next_audio_pts() const {
  return ticks_per_byte * (unit.len - unit_left) + unit_pts;
}

// Writes the audio PES header at the pack's cursor with the time of the next payload byte (pts)
// and asks for the pack's SCR; returns where the payload goes and how much room it has.
uint8_t* CStream::begin_audio_packet(pack_buffer& pack, int& free, double& pts) {
  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, sid, kPtsOnlyFlags, kPtsFieldSize);
  fill_pes_len(header, room - kPesLengthFieldEnd);
  uint8_t* out = header + kPesHeaderWithPtsSize;
  free = room - kPesHeaderWithPtsSize;
  if (first_fill) take_first_audio_unit(out, free);
  if (sid == stream_id::private_stream_1) {
    std::memcpy(out, kAc3SubstreamHeader, sizeof kAc3SubstreamHeader);
    out += sizeof kAc3SubstreamHeader;
    free -= static_cast<int>(sizeof kAc3SubstreamHeader);
  }
  pts = next_audio_pts();
  fill_pes_pts(header, pts);
  pack.scr = pts - kAudioScrLead;
  return out;
}

// Copies n payload bytes, taking the next units as the current one is used up.
void CStream::copy_audio_payload(uint8_t* out, int n) {
  while (n > 0) {
    int chunk = copy_from_unit(out, n);
    out += chunk;
    n -= chunk;
    if (unit_left > 0) continue;

    int32_t previous_length = unit.len;
    take_next_unit();
    prev_unit_pts = unit_pts;
    if (has_pts(unit)) {
      unit_pts = unit.pts;
      update_audio_rate(previous_length);
    } else {
      // No PTS received: the unit follows on from the previous one at the current rate.
      unit_pts = prev_unit_pts + ticks_per_byte * previous_length;
    }
  }
}

void CStream::fill_audio(pack_buffer& pack) {
  int free = 0;
  double pts = 0;
  uint8_t* out = begin_audio_packet(pack, free, pts);
  audio_seconds += sid == stream_id::private_stream_1 ? free / kAc3FrameBytes * kAc3FrameSeconds
                                                      : free / kMpegFrameBytes * kMpegFrameSeconds;
  drift = audio_seconds - pts / kTicksPerSecond;
  copy_audio_payload(out, free);
  pack.cursor = kPackSize;
}
