#pragma once
// What the sample's subtitle page shows, frame by frame: cues of one and two rows with umlauts,
// a cue replaced by the next, and page erases.
#include <string>
#include <vector>

namespace ttx {

inline constexpr int kSampleFrames = 192;  // the video's 7.68 s at 25 frames per second
inline constexpr int kTicksPerFrame = 3600;

struct sample_cue {
  int frame;                      // from the first frame on
  std::vector<std::string> rows;  // UTF-8, one entry per row shown; none: the page is erased
};

const std::vector<sample_cue>& sample_cues();
// The rows the cues use, from the top: a second row is the lower one.
inline constexpr int kUpperRow = 20;
inline constexpr int kLowerRow = 22;

}  // namespace ttx
