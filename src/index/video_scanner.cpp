/*
 * Turns a video PES stream into indexed units with a resumable state machine. scan runs through
 * the steps until bytes are missing or the sink is full, and the next call takes up the step it
 * stopped in. A PES header's times are read before the unit they belong to begins, and the unit's
 * kind comes from its first start code. Once synchronised, the steps circle from await_room to
 * peek_unit_start, one round per unit.
 */
#include "index/video_scanner.h"

#include "index/header_fields.h"
#include "index/stream_ids.h"

namespace {
int32_t kind_of_code(uint8_t code) {
  if (code == stream_id::sequence_header) return unit_sequence_header;
  if (code == stream_id::group_of_pictures) return unit_group_of_pictures;
  return unit_other;
}
}  // namespace

// A negative pts marks a header without a PTS, whose DTS is then not read. On false, times keeps
// its old values.
bool video_scanner::read_header_times(byte_source& source, stream_pos pos, header_times& times) {
  uint8_t header[kPesHeaderWithDtsCopySize];
  if (!source.copy(pos, header, kPesHeaderWithDtsCopySize)) return false;
  const double pts = pes_pts(header);
  times = {pts, pts >= 0 ? pes_dts(header) : kNoPts};
  return true;
}

stream_scanner::progress video_scanner::scan(byte_source& source, unit_sink& sink) {
  for (;;) {
    switch (step_) {
      case step::find_sync: {
        // Everything before the first sequence header that follows a PES header with a PTS goes.
        if (!searching_) code_search_.start(source, scan_);
        searching_ = true;
        const stream_pos found = code_search_.run(source, 0, stream_id::any_mask, &code_);
        if (found == byte_source::kNotYet) return progress::needs_bytes;
        searching_ = false;
        scan_ = found;
        if (is_video_sid(code_)) {
          sink.set_stream_id(code_);
          step_ = step::read_sync_times;
          break;
        }
        source.discard_to(scan_);
        // times_.pts starts at -1, so a sequence header met before any PTS is skipped.
        if (code_ == stream_id::sequence_header && times_.pts >= 0) {
          unit_start_ = scan_;
          kind_ = unit_sequence_header;
          step_ = step::await_room;
        } else {
          // Without this step the next search would find the same code again.
          ++scan_;
        }
        break;
      }
      case step::read_sync_times:
        if (!read_header_times(source, scan_, times_)) return progress::needs_bytes;
        source.discard_to(scan_);
        ++scan_;
        step_ = step::find_sync;
        break;
      case step::await_room:
        // Room is secured before the unit's end is searched for, since find_unit_end appends
        // without asking.
        if (sink.full()) return progress::sink_full;
        header_search_.start(source, scan_ + 1);
        step_ = step::find_unit_end;
        break;
      case step::find_unit_end: {
        const stream_pos found =
            header_search_.run(source, stream_id::video_first, stream_id::video_family_mask, nullptr);
        if (found == byte_source::kNotYet) return progress::needs_bytes;
        scan_ = found;
        // With the unit at 1000, the next header at 5000 and 10 zeros before it, length is 3994
        // instead of 4000.
        const int32_t length = source.remove_padding(unit_start_, static_cast<int32_t>(scan_ - unit_start_));
        // Must come before read_unit_times, which overwrites times_ with those of the next unit.
        sink.append(xelem{unit_start_, length, times_.pts, kind_, times_.dts});
        step_ = step::read_unit_times;
        break;
      }
      case step::read_unit_times:
        if (!read_header_times(source, scan_, times_)) return progress::needs_bytes;
        code_search_.start(source, scan_ + 1);
        step_ = step::find_unit_start;
        break;
      case step::find_unit_start: {
        const stream_pos found = code_search_.run(source, 0, stream_id::any_mask, &code_);
        if (found == byte_source::kNotYet) return progress::needs_bytes;
        unit_start_ = found;
        step_ = step::peek_unit_start;
        break;
      }
      case step::peek_unit_start: {
        uint8_t peek[kPesHeaderCopySize];
        if (!source.copy(unit_start_, peek, kPesHeaderCopySize)) return progress::needs_bytes;
        kind_ = kind_of_code(code_);
        step_ = step::await_room;
        break;
      }
    }
  }
}
