#pragma once
// Where a video stream's next access unit (one picture per PES packet) is expected on the time
// line, from the units placed before it: a sequence header one group of pictures after the last
// sequence header (exact whatever the picture reordering, for groups of one structure), any other
// unit one frame period per unit after the last unit that had a time stamp (within the reordering
// of a few pictures).
#include <cstdint>
#include <optional>

// The frame period in 90 kHz ticks that a sequence header announces (frame_rate_code, ISO/IEC
// 13818-2 6.3.3, Table 6-4); none for a forbidden or reserved code or too short a header.
std::optional<double> sequence_header_frame_ticks(const uint8_t* header, int size);
inline constexpr int kSequenceHeaderRateBytes = 8;  // start code to frame_rate_code

class video_course {
 public:
  // One more unit taken; sequence_header: it begins with a sequence header.
  void next_unit(bool sequence_header);
  std::optional<double> expected() const;
  // The current unit's placed time stamp.
  void placed(double pts);
  void set_frame_ticks(double ticks) { frame_ticks_ = ticks; }
  double frame_ticks() const { return frame_ticks_; }

 private:
  struct anchor {
    std::optional<double> pts;
    int32_t units_since = 0;
  };
  double frame_ticks_ = 3600;  // 25 Hz until a sequence header tells
  anchor last_;                // the last unit with a time stamp
  anchor last_sequence_;       // the last sequence header with a time stamp
  bool sequence_header_ = false;
};
