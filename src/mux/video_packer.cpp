#include "mux/video_packer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "base/stream_loss.h"
#include "mux/pack_header.h"
#include "mux/timing.h"

namespace {
// With this little room left a new unit waits for the next packet, which can carry its PTS.
constexpr int kMaxZeroFilledTail = 29;
constexpr double kGapWarningTicks = 90000;
constexpr double kNominalFrameRate = 25;
}  // namespace

int video_packer::timestamps_size() const { return placement_.dts_lead() > 0 ? 2 * kPtsFieldSize : kPtsFieldSize; }

// The unit's PTS and, where the received packet had one, its DTS moved by the same time base.
void video_packer::write_timestamps(uint8_t* header) const {
  const xelem& unit = placement_.unit();
  if (placement_.dts_lead() > 0) {
    fill_pes_pts_dts(header, unit.pts, unit.pts - placement_.dts_lead());
  } else {
    fill_pes_pts(header, unit.pts);
  }
}

// A sequence-header unit brings the running SCR back to 200 ms before its PTS; one received
// without PTS leaves the SCR running on.
void video_packer::rebase_video_scr() {
  const xelem& unit = placement_.unit();
  if (!has_pts(unit)) return;
  double scr = unit.pts - kVideoScrLead;
  double gap = std::fabs(scr - video_scr_);
  if (gap > kGapWarningTicks) print_line("video pts gap = %10.1f s", gap / kTicksPerSecond);
  video_scr_ = scr;
  video_scr_rebased_ = true;
  drift_ = video_scr_ / kTicksPerSecond - unit_count_ / kNominalFrameRate;
}

void video_packer::take_decoding_time() {
  const xelem& unit = placement_.unit();
  decoding_time_ = has_pts(unit) ? unit.pts - placement_.dts_lead() : decoding_time_ + placement_.frame_ticks();
}

void video_packer::fill_pack(pack_buffer& pack) {
  const xelem& unit = placement_.unit();
  packet_load& load = pack.load;
  load.clear();
  if (first_fill_) {
    unit_count_ = 0;
    first_fill_ = false;
    placement_.take_placed();
    take_decoding_time();
    video_scr_ = unit.pts - kVideoScrLead;
    video_scr_rebased_ = true;
    pack_unit_kind_ = unit.kind;
    pts_pending_ = true;
  }
  if (pack_unit_kind_ == unit_other || !video_scr_rebased_) video_scr_ += kPackTime;
  video_scr_rebased_ = false;
  pack.scr = video_scr_;
  pack.unit_kind = pack_unit_kind_;
  pack_unit_kind_ = unit_other;

  uint8_t* header = pack.bytes + pack.cursor;
  const int room = kPackSize - pack.cursor;
  write_pes_header(header, stream_id::video_first, 0, 0);
  fill_pes_len(header, room - kPesLengthFieldEnd);
  if (pack.unit_kind == unit_sequence_header) header[kPesFlagsOffset] |= kDataAlignmentIndicator;
  uint8_t* out = header + kPesFixedHeaderSize;
  int free = room - kPesFixedHeaderSize;
  if (pts_pending_ && has_pts(unit)) {
    const int grown = timestamps_size();
    write_timestamps(header);
    out += grown;
    free -= grown;
  }
  // The PTS of a packet belongs to the first unit that begins in it: after a unit received
  // without PTS no later unit's PTS may be written here.
  bool pts_closed = pts_pending_ && !has_pts(unit);
  pts_pending_ = false;

  while (free > 0) {
    int n = cursor_.copy(out, free);
    load.add(decoding_time_, n);
    out += n;
    free -= n;
    if (cursor_.left() > 0) continue;

    ++unit_count_;
    // Zero bytes that end the packet stay with the finished unit.
    const double finished = decoding_time_;
    try {
      placement_.take_next();
    } catch (const stream_lost&) {
      // The stream was lost after a whole unit: zero-filled, the pack can still end the file.
      std::memset(out, 0, static_cast<size_t>(free));
      load.add(finished, free);
      pack.cursor = kPackSize;
      throw;
    }
    take_decoding_time();
    if (unit.kind == unit_sequence_header) {
      rebase_video_scr();
      pack_unit_kind_ = unit_sequence_header;
      pts_pending_ = true;
      std::memset(out, 0, static_cast<size_t>(free));
      load.add(finished, free);
      break;
    }
    if (free == 0) break;
    if (free <= kMaxZeroFilledTail) {
      std::memset(out, 0, static_cast<size_t>(free));
      load.add(finished, free);
      pts_pending_ = true;
      break;
    }
    if (!has_pts(unit)) pts_closed = true;
    if (header[kPesHeaderDataLengthOffset] != 0 || pts_closed) continue;
    // Make room for the new unit's time stamps in front of the payload written so far.
    uint8_t* payload = header + kPesFixedHeaderSize;
    const int grown = timestamps_size();
    std::memmove(payload + grown, payload, static_cast<size_t>(out - payload));
    write_timestamps(header);
    out += grown;
    free -= grown;
  }
  // A unit that began in this packet but did not end in it follows in the next packets.
  if (!cursor_.at_unit_start()) load.rest_of_unit = cursor_.left();
  pack.cursor = kPackSize;
}

bool video_packer::pack_ends_with_whole_unit(const pack_buffer& pack) const {
  return pack.cursor == kPackSize && (cursor_.left() == 0 || cursor_.at_unit_start());
}

void video_packer::fill_first_pack(pack_buffer& pack, int32_t) { fill_pack(pack); }

void video_packer::fill_tail(pack_buffer&, int32_t& tail_left) { tail_left = 0; }

void video_packer::end_after_loss(pack_buffer& pending, loss_output& out) {
  try {
    while (pending.cursor == kPackSize && !pack_ends_with_whole_unit(pending)) {
      out.write(pending);
      fill_pack(pending);
    }
  } catch (const stream_lost&) {
    // the video is gone: its pack was closed after its last whole unit, if it had one
  }
  if (pack_ends_with_whole_unit(pending)) out.write(pending);
}
