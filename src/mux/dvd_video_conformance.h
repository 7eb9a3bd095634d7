#pragma once
// What DVD-Video allows for the video of a -dvd recording: the picture sizes of its list, 25 or
// 29.97 frames per second, and at most 9.8 Mbit/s. A recording that does not conform goes on, with
// one warning per kind that says what a disc made from it will do.
#include <cstdint>
#include <string>
#include <vector>

#include "index/sequence_header.h"

inline constexpr int64_t kDvdMaxVideoBitRate = 9800000;

bool dvd_picture_size_allowed(int width, int height);
bool dvd_frame_rate_allowed(int frame_rate_code);

// Aspect ratio and picture size: what a DVD titleset holds one of.
bool same_dvd_video_format(const sequence_header_fields& a, const sequence_header_fields& b);

// "720x576 16:9", for the messages.
std::string describe_video_format(const sequence_header_fields& fields);

class dvd_video_conformance {
 public:
  // The warning lines that fields call for and that were not given before in this run.
  std::vector<std::string> check(const sequence_header_fields& fields);

 private:
  bool size_warned_ = false;
  bool rate_warned_ = false;
  bool bit_rate_warned_ = false;
};
