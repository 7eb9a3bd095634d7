/*
 * Builds PES packets from a stream's access units: write_pes takes a unit once the last is used
 * up, settles its audio frames, then puts a header before as much payload as fits. A longer unit
 * goes on in later calls.
 */
#include "streams/pes_writer.h"

#include <algorithm>

#include "index/header_fields.h"
#include "index/mpeg_audio_frame.h"
#include "index/pes_header.h"

namespace {
// How far into the first MPEG audio unit its first frame start is searched.
constexpr int32_t kFrameSearchBytes = 65527;
}  // namespace

void pes_writer::begin_stream(uint8_t* scratch) {
  first_fill_ = false;
  if (channel_.coding() == stream_coding::mpeg_video) {
    while (cursor_.unit().kind != unit_sequence_header) {
      cursor_.release();
      cursor_.take_oldest();
    }
    // Read again, since the loop may have moved past the unit whose PTS write_pes stored.
    unit_pts_ = cursor_.unit().pts;
  } else if (channel_.coding() == stream_coding::mpeg_audio) {
    const int32_t skipped = skip_to_audio_frame(scratch, std::min(kFrameSearchBytes, cursor_.left()));
    // The received PTS counts from the unit's start, so it moves on by the playing time of the
    // bytes dropped.
    unit_pts_ += skipped * kDefaultMpegAudioTicksPerByte;
  }
  begin_frames();
}

int32_t pes_writer::write_pes(uint8_t* out) {
  if (between_units()) {
    if (!take_ready_unit()) return 0;
    pts_pending_ = true;
    unit_pts_ = cursor_.unit().pts;
  }
  if (first_fill_) begin_stream(out);
  settle_unit();
  if (between_units()) return write_pes(out);  // all of it went with the packet before
  write_pes_header(out, stream_id_, 0, 0);
  int32_t limit = kMaxSeriesChunk;
  int32_t header_size = kPesFixedHeaderSize;
  if (pts_pending_ && unit_pts_ >= 0) {
    fill_pes_pts(out, unit_pts_);
    limit -= kPtsFieldSize;
    header_size = kPesHeaderWithPtsSize;
  }
  // Cleared whether or not a PTS was written, so later packets of the same unit carry none.
  pts_pending_ = false;
  const int32_t n = copy_payload(out + header_size, limit - kPesFixedHeaderSize);
  const int32_t size = header_size + n;
  fill_pes_len(out, size - kPesLengthFieldEnd);
  return size;
}
