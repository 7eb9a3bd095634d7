/*
 * Tests the fields of a sequence header against fixed DVD-Video limits and turns what fails into
 * text. The free functions keep no state, so they answer the same for the same header every time.
 * The check method adds the memory: one flag per kind of warning, set when that kind is first
 * given and not cleared here, so a caller can pass in header after header and still get each line
 * once per object.
 */
#include "mux/dvd_video_conformance.h"

#include <cstdio>

namespace {
struct picture_size {
  int width;
  int height;
};
// The picture sizes of DVD-Video: full, cropped and half width at 576 (PAL) and 480 (NTSC) lines,
// and the quarter picture of 288 or 240 lines.
constexpr picture_size kDvdPictureSizes[] = {{720, 576}, {704, 576}, {352, 576}, {352, 288},
                                             {720, 480}, {704, 480}, {352, 480}, {352, 240}};
constexpr int kLineCapacity = 256;
constexpr double kBitsPerMegabit = 1e6;

const char* aspect_name(int code) {
  if (code == kAspectRatio4to3) return "4:3";
  if (code == kAspectRatio16to9) return "16:9";
  return "of another aspect ratio";
}
}  // namespace

// Width and height must match as a pair: 704x576 passes, but 704x288 fails although both numbers
// occur in the table.
bool dvd_picture_size_allowed(int width, int height) {
  for (const picture_size& size : kDvdPictureSizes) {
    if (size.width == width && size.height == height) return true;
  }
  return false;
}

bool dvd_frame_rate_allowed(int frame_rate_code) {
  return frame_rate_code == kFrameRate25 || frame_rate_code == kFrameRate30000by1001;
}

// Frame rate and bit rate stay out of the comparison, so a change from 25 to 29.97 frames/s alone
// still counts as the same format.
bool same_dvd_video_format(const sequence_header_fields& a, const sequence_header_fields& b) {
  return a.width == b.width && a.height == b.height && a.aspect_ratio_code == b.aspect_ratio_code;
}

std::string describe_video_format(const sequence_header_fields& fields) {
  char text[kLineCapacity];
  std::snprintf(text, sizeof text, "%dx%d %s", fields.width, fields.height, aspect_name(fields.aspect_ratio_code));
  return text;
}

// The three tests are independent, so one header can yield up to three lines, in the order size,
// frame rate, bit rate; the result is empty when nothing new is wrong.
std::vector<std::string> dvd_video_conformance::check(const sequence_header_fields& fields) {
  std::vector<std::string> warnings;
  char line[kLineCapacity];
  if (!size_warned_ && !dvd_picture_size_allowed(fields.width, fields.height)) {
    size_warned_ = true;
    std::snprintf(line, sizeof line,
                  "-dvd: the video is %dx%d, DVD-Video allows 720, 704 or 352 x 576 or 480 and 352 x 288 or 240: "
                  "a disc marks it with another size, and players show it stretched",
                  fields.width, fields.height);
    warnings.emplace_back(line);
  }
  if (!rate_warned_ && !dvd_frame_rate_allowed(fields.frame_rate_code)) {
    rate_warned_ = true;
    std::snprintf(line, sizeof line,
                  "-dvd: the video has %.2f frames/s, DVD-Video allows 25 or 29.97: DVD players may refuse to play it",
                  frame_rate_of_code(fields.frame_rate_code));
    warnings.emplace_back(line);
  }
  // Exactly 9800000 passes; 12000000 is warned about as 12.00 Mbit/s.
  if (!bit_rate_warned_ && fields.bit_rate > kDvdMaxVideoBitRate) {
    bit_rate_warned_ = true;
    std::snprintf(line, sizeof line,
                  "-dvd: the video's sequence header gives %.2f Mbit/s, DVD-Video allows at most 9.8 Mbit/s: "
                  "DVD players may stall or skip where the stream runs that fast",
                  static_cast<double>(fields.bit_rate) / kBitsPerMegabit);
    warnings.emplace_back(line);
  }
  return warnings;
}
