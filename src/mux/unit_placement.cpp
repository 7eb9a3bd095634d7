// Taking the next access unit for pack filling with its time stamp placed on the recording's time
// line (unwrapped, jumps followed or outliers held back; see time_line.h).
#include "index/header_fields.h"
#include "input/cstream.h"

void CStream::start_time_line(double time_base) {
  timeline.start(time_base, kind == kind_video ? "video" : "audio");
}

void CStream::take_placed_unit(std::optional<double> audio_expected) {
  take_oldest_unit();
  std::optional<double> expected = audio_expected;
  if (kind == kind_video) {
    const bool sequence_header = unit.kind == unit_sequence_header;
    if (sequence_header) {
      uint8_t header[kSequenceHeaderRateBytes];
      if (unit.len >= kSequenceHeaderRateBytes) {
        buffer->CopyBuffer(unit.pos, header, kSequenceHeaderRateBytes);
        if (auto ticks = sequence_header_frame_ticks(header, kSequenceHeaderRateBytes)) course.set_frame_ticks(*ticks);
      }
    }
    course.next_unit(sequence_header);
    expected = course.expected();
  }
  unit.pts = timeline.place(unit.pts, expected);
  if (kind == kind_video && has_pts(unit)) course.placed(unit.pts);
}

void CStream::take_next_unit() {
  std::optional<double> expected;
  // An audio unit is due where the bytes of the one before end at the current rate.
  if (kind != kind_video) expected = unit_pts + ticks_per_byte * unit.len;
  list->release();
  take_placed_unit(expected);
}
