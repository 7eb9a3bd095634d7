// Taking the next access unit for pack filling with its time stamp placed on the recording's time
// line (unwrapped, jumps followed or outliers held back; see time_line.h).
#include "mux/unit_placement.h"

#include "index/header_fields.h"
#include "base/stream_loss.h"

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

// What the video course needs of the current unit: its picture header (read from its first bytes,
// after the sequence header whose frame rate it takes) and how far its DTS lies before its PTS.
video_unit_facts unit_placement::video_facts() {
  video_unit_facts facts;
  facts.group_start = unit_.kind == unit_sequence_header || unit_.kind == unit_group_of_pictures;
  if (dts_lead_ > 0) facts.dts_lead = dts_lead_;
  uint8_t start[kPictureHeaderSearchBytes];
  const int count = unit_.len < kPictureHeaderSearchBytes ? unit_.len : kPictureHeaderSearchBytes;
  if (count <= 0) return facts;
  cursor_.peek_unit_start(start, count);
  if (unit_.kind == unit_sequence_header) {
    if (auto ticks = sequence_header_frame_ticks(start, count)) course_.set_frame_ticks(*ticks);
  }
  facts.picture = first_picture_header(start, count);
  return facts;
}

void unit_placement::take_placed(std::optional<double> audio_expected) {
  take_oldest();
  std::optional<double> expected = audio_expected;
  if (video_) {
    course_.next_unit(video_facts());
    expected = course_.expected();
  }
  const bool received_pts = has_pts(unit_);
  unit_.pts = timeline_.place(unit_.pts, expected);
  if (!video_) return;
  if (has_pts(unit_)) {
    course_.placed(unit_.pts);
  } else if (expected) {
    // A time stamp held back (a jump or an outlier, which the next one decides) is the course's
    // either way: the unit carries that where the decoding course gives it (a B-picture without
    // one is decoded as it is shown). A pack that begins with a sequence header always carries a
    // time stamp, one received without it too. The course goes on from received time stamps only.
    const bool held = received_pts && course_.by_decoding_course();
    if (held || unit_.kind == unit_sequence_header) unit_.pts = *expected;
  }
}

void unit_placement::take_next(std::optional<double> audio_expected) {
  if (!cursor_.reading_received()) {
    cursor_.release();
    try {
      take_placed(audio_expected);
      return;
    } catch (const stream_lost& loss) {
      if (video_) throw;
      loss_ = loss.message;
    }
  }
  if (!cursor_.take_received()) throw stream_lost{loss_};
  unit_ = cursor_.unit();
  dts_lead_ = 0;
  unit_.pts = timeline_.place(unit_.pts, audio_expected);
}
