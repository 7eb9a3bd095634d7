// Packing video access units into the PES packet of one pack: one PTS per packet at most (that of
// the first unit beginning in it), and every sequence-header unit at the start of a pack.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "input/stream_loss.h"
#include "mux/pack_header.h"
#include "mux/pes_header.h"
#include "mux/timing.h"

namespace {
// With this little room left a new unit waits for the next packet, which can carry its PTS.
constexpr int kMaxZeroFilledTail = 29;
constexpr double kGapWarningTicks = 90000;
constexpr double kNominalFrameRate = 25;
// A received DTS further before its PTS than this is no decoding delay but a damaged field.
constexpr double kMaxDtsLead = 90000;
}  // namespace

void CStream::fill_pack(pack_buffer& pack) {
  if (kind == kind_video) {
    fill_video(pack);
  } else {
    fill_audio(pack);
  }
}

void CStream::take_oldest_unit() {
  unit = list->getelem();
  read_pos = unit.pos;
  unit_left = unit.len;
  // How far the received DTS lies before the PTS, taken before the PTS is placed on the time line.
  unit_dts_lead = 0;
  if (has_pts(unit) && unit.dts >= 0) {
    double lead = unit.pts - unit.dts;
    if (lead < 0) lead += kTimestampWrap;
    if (lead <= kMaxDtsLead) unit_dts_lead = lead;
  }
}

int CStream::video_timestamps_size() const { return unit_dts_lead > 0 ? 2 * kPtsFieldSize : kPtsFieldSize; }

// The unit's PTS and, where the received packet had one, its DTS moved by the same time base.
void CStream::write_video_timestamps(uint8_t* header) const {
  if (unit_dts_lead > 0) {
    fill_pes_pts_dts(header, unit.pts, unit.pts - unit_dts_lead);
  } else {
    fill_pes_pts(header, unit.pts);
  }
}

// A sequence-header unit brings the running SCR back to 200 ms before its PTS; one received
// without PTS leaves the SCR running on.
void CStream::rebase_video_scr() {
  if (!has_pts(unit)) return;
  double scr = unit.pts - kVideoScrLead;
  double gap = std::fabs(scr - video_scr);
  if (gap > kGapWarningTicks) print_line("video pts gap = %10.1f s", gap / kTicksPerSecond);
  video_scr = scr;
  video_scr_rebased = true;
  drift = video_scr / kTicksPerSecond - unit_count / kNominalFrameRate;
}

void CStream::fill_video(pack_buffer& pack) {
  if (first_fill) {
    unit_count = 0;
    first_fill = false;
    take_placed_unit();
    video_scr = unit.pts - kVideoScrLead;
    video_scr_rebased = true;
    pack_unit_kind = unit.kind;
    pts_pending = true;
  }
  if (pack_unit_kind == unit_other || !video_scr_rebased) video_scr += kPackTime;
  video_scr_rebased = false;
  pack.scr = video_scr;
  pack.unit_kind = pack_unit_kind;
  pack_unit_kind = unit_other;

  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, stream_id::video_first, 0, 0);
  fill_pes_len(header, room - kPesLengthFieldEnd);
  if (pack.unit_kind == unit_sequence_header) header[kPesFlagsOffset] |= kDataAlignmentIndicator;
  uint8_t* out = header + kPesFixedHeaderSize;
  int free = room - kPesFixedHeaderSize;
  if (pts_pending && has_pts(unit)) {
    const int grown = video_timestamps_size();
    write_video_timestamps(header);
    out += grown;
    free -= grown;
  }
  // The PTS of a packet belongs to the first unit that begins in it: after a unit received
  // without PTS no later unit's PTS may be written here.
  bool pts_closed = pts_pending && !has_pts(unit);
  pts_pending = false;

  while (free > 0) {
    int n = copy_from_unit(out, free);
    out += n;
    free -= n;
    if (unit_left > 0) continue;

    ++unit_count;
    try {
      take_next_unit();
    } catch (const stream_lost&) {
      // The stream was lost after a whole unit: zero-filled, the pack can still end the file.
      std::memset(out, 0, static_cast<size_t>(free));
      pack.cursor = kPackSize;
      throw;
    }
    if (unit.kind == unit_sequence_header) {
      rebase_video_scr();
      pack_unit_kind = unit_sequence_header;
      pts_pending = true;
      std::memset(out, 0, static_cast<size_t>(free));
      break;
    }
    if (free == 0) break;
    if (free <= kMaxZeroFilledTail) {
      std::memset(out, 0, static_cast<size_t>(free));
      pts_pending = true;
      break;
    }
    if (!has_pts(unit)) pts_closed = true;
    if (header[kPesHeaderDataLengthOffset] != 0 || pts_closed) continue;
    // Make room for the new unit's time stamps in front of the payload written so far.
    uint8_t* payload = header + kPesFixedHeaderSize;
    const int grown = video_timestamps_size();
    std::memmove(payload + grown, payload, static_cast<size_t>(out - payload));
    write_video_timestamps(header);
    out += grown;
    free -= grown;
  }
  pack.cursor = kPackSize;
}

bool CStream::pack_ends_with_whole_unit(const pack_buffer& pack) const {
  return pack.cursor == kPackSize && (unit_left == 0 || read_pos == unit.pos);
}
