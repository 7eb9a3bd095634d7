#include "mux/video_course.h"

#include <cmath>

#include "index/header_fields.h"
#include "mux/timing.h"

namespace {
constexpr int kFrameRateCodeOffset = 7;  // low nibble, after the picture size and aspect ratio
constexpr uint8_t kFrameRateCodeMask = 0x0F;
// Frames per second times 1001 for each frame_rate_code from 1.
constexpr double kRatesTimes1001[] = {24000, 24024, 25025, 30000, 30030, 50050, 60000, 60060};
constexpr int kRateCodes = sizeof kRatesTimes1001 / sizeof kRatesTimes1001[0];
constexpr double kRateScale = 1001;
constexpr int kStartCodeBytes = 4;
constexpr uint8_t kPictureStartCode = 0x00;
}  // namespace

std::optional<double> sequence_header_frame_ticks(const uint8_t* header, int size) {
  if (size < kSequenceHeaderRateBytes) return std::nullopt;
  int code = header[kFrameRateCodeOffset] & kFrameRateCodeMask;
  if (code < 1 || code > kRateCodes) return std::nullopt;
  return kTicksPerSecond * kRateScale / kRatesTimes1001[code - 1];
}

std::optional<picture_header> first_picture_header(const uint8_t* bytes, int count) {
  constexpr int kFieldsAfterCode = 2;  // temporal_reference (10 bits), picture_coding_type (3)
  for (int i = 0; i + kStartCodeBytes + kFieldsAfterCode <= count; ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != kPictureStartCode) continue;
    const uint8_t* fields = bytes + i + kStartCodeBytes;
    const int type = (fields[1] >> 3) & 0x7;
    if (type < static_cast<int>(picture_type::intra) || type > static_cast<int>(picture_type::bidirectional))
      return std::nullopt;
    return picture_header{fields[0] << 2 | fields[1] >> 6, static_cast<picture_type>(type)};
  }
  return std::nullopt;
}

void video_course::next_unit(const video_unit_facts& unit) {
  unit_ = unit;
  ++decoding_.units_since;
  ++last_.units_since;
  ++last_group_.units_since;
  if (unit.group_start) {
    // The new group is shown after every picture of the one before.
    if (group_display_) *group_display_ += group_units_ * frame_ticks_;
    group_units_ = 0;
  }
  ++group_units_;
}

std::optional<double> video_course::from(const anchor& a) const {
  if (!a.time) return std::nullopt;
  return *a.time + a.units_since * frame_ticks_;
}

std::optional<double> video_course::expected() const {
  if (unit_.dts_lead) {
    if (auto decoding = from(decoding_)) return *decoding + *unit_.dts_lead;
  }
  if (unit_.picture && group_display_) return *group_display_ + unit_.picture->temporal_reference * frame_ticks_;
  if (unit_.group_start && last_group_.time) return from(last_group_);
  return from(last_);
}

bool video_course::by_decoding_course() const { return unit_.dts_lead && decoding_.time; }

void video_course::placed(double pts) {
  last_ = {pts, 0};
  if (unit_.group_start) last_group_ = {pts, 0};
  if (unit_.dts_lead) {
    decoding_ = {pts - *unit_.dts_lead, 0};
  } else if (unit_.picture && unit_.picture->type == picture_type::bidirectional) {
    decoding_ = {pts, 0};  // a B-picture is shown as it is decoded
  }
  if (unit_.picture) {
    // A damaged temporal_reference must not move the group's display course: it follows a
    // picture that agrees with it, or two in a row that agree with each other.
    const double display = pts - unit_.picture->temporal_reference * frame_ticks_;
    const auto agrees = [&](const std::optional<double>& other) {
      return other && std::fabs(display - *other) <= frame_ticks_ / 2;
    };
    if (!group_display_ || agrees(group_display_) || agrees(display_seen_)) group_display_ = display;
    display_seen_ = display;
  }
}
