// "-pes": one PES packet per access unit (more when a unit is too long for one), carrying the
// unit's PTS as received in its first packet.
#include <algorithm>

#include "index/header_fields.h"
#include "index/mpeg_audio_frame.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "input/cstream.h"

namespace {
constexpr int kMaxPesPacketSize = 65535;
constexpr int kFrameSearchBytes = 65527;
}  // namespace

bool CStream::take_ready_unit() {
  // Only the unit in use (at first: only the first unit) is listed: wait until one more is indexed.
  if (list->count() == 1) return false;
  pts_pending = true;
  if (!first_fill) list->release();
  take_oldest_unit();
  unit_pts = unit.pts;
  return true;
}

int32_t CStream::write_pes(uint8_t* out) {
  if (unit_left == 0 && !take_ready_unit()) return 0;
  if (first_fill) {
    first_fill = false;
    if (list->type() == type_video) {
      // The stream's first packet begins with a sequence header.
      while (unit.kind != unit_sequence_header) {
        list->release();
        take_oldest_unit();
      }
      unit_pts = unit.pts;
    } else if (sid != stream_id::private_stream_1) {
      int skipped = skip_to_audio_frame(out, std::min(kFrameSearchBytes, unit_left));
      unit_pts += skipped * kDefaultMpegAudioTicksPerByte;
    }
  }
  write_pes_header(out, sid, 0, 0);
  int limit = kMaxPesPacketSize;
  int header_size = kPesFixedHeaderSize;
  if (pts_pending && unit_pts >= 0) {
    fill_pes_pts(out, unit_pts);
    limit -= kPtsFieldSize;
    header_size = kPesHeaderWithPtsSize;
  }
  pts_pending = false;
  int n = copy_from_unit(out + header_size, limit - kPesFixedHeaderSize);
  int size = header_size + n;
  fill_pes_len(out, size - kPesLengthFieldEnd);
  return size;
}
