#include "mux/video_course.h"

#include "index/header_fields.h"
#include "mux/timing.h"

namespace {
constexpr int kFrameRateCodeOffset = 7;  // low nibble, after the picture size and aspect ratio
constexpr uint8_t kFrameRateCodeMask = 0x0F;
// Frames per second times 1001 for each frame_rate_code from 1.
constexpr double kRatesTimes1001[] = {24000, 24024, 25025, 30000, 30030, 50050, 60000, 60060};
constexpr int kRateCodes = sizeof kRatesTimes1001 / sizeof kRatesTimes1001[0];
constexpr double kRateScale = 1001;
}  // namespace

std::optional<double> sequence_header_frame_ticks(const uint8_t* header, int size) {
  if (size < kSequenceHeaderRateBytes) return std::nullopt;
  int code = header[kFrameRateCodeOffset] & kFrameRateCodeMask;
  if (code < 1 || code > kRateCodes) return std::nullopt;
  return kTicksPerSecond * kRateScale / kRatesTimes1001[code - 1];
}

void video_course::next_unit(bool sequence_header) {
  ++last_.units_since;
  ++last_sequence_.units_since;
  sequence_header_ = sequence_header;
}

std::optional<double> video_course::expected() const {
  const anchor& from = sequence_header_ && last_sequence_.pts ? last_sequence_ : last_;
  if (!from.pts) return std::nullopt;
  return *from.pts + from.units_since * frame_ticks_;
}

void video_course::placed(double pts) {
  last_ = {pts, 0};
  if (sequence_header_) last_sequence_ = {pts, 0};
}
