// Taking the next access unit for pack filling with its time stamp placed on the recording's time
// line (unwrapped, jumps followed or outliers held back; see time_line.h).
#include "mux/unit_placement.h"

#include "index/header_fields.h"

namespace {
// A received DTS further before its PTS than this is no decoding delay but a damaged field.
constexpr double kMaxDtsLead = 90000;
}  // namespace

void unit_placement::start(double time_base) { timeline_.start(time_base, video_ ? "video" : "audio"); }

void unit_placement::take_oldest() {
  unit_ = cursor_.take_oldest();
  // How far the received DTS lies before the PTS, taken before the PTS is placed on the time line.
  dts_lead_ = 0;
  if (has_pts(unit_) && unit_.dts >= 0) {
    double lead = unit_.pts - unit_.dts;
    if (lead < 0) lead += kTimestampWrap;
    if (lead <= kMaxDtsLead) dts_lead_ = lead;
  }
}

void unit_placement::take_placed(std::optional<double> audio_expected) {
  take_oldest();
  std::optional<double> expected = audio_expected;
  if (video_) {
    const bool sequence_header = unit_.kind == unit_sequence_header;
    if (sequence_header) {
      uint8_t header[kSequenceHeaderRateBytes];
      if (unit_.len >= kSequenceHeaderRateBytes) {
        cursor_.peek_unit_start(header, kSequenceHeaderRateBytes);
        if (auto ticks = sequence_header_frame_ticks(header, kSequenceHeaderRateBytes)) course_.set_frame_ticks(*ticks);
      }
    }
    course_.next_unit(sequence_header);
    expected = course_.expected();
  }
  unit_.pts = timeline_.place(unit_.pts, expected);
  if (video_ && has_pts(unit_)) course_.placed(unit_.pts);
}

void unit_placement::take_next(std::optional<double> audio_expected) {
  cursor_.release();
  take_placed(audio_expected);
}
