#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct PtsSeries {
  bool video = false;
  std::vector<std::uint64_t> pts;  // 33-bit values in file order
};

// How far (90 kHz ticks) each repetition of a looped file moves the time
// stamps: the video PTS span plus one frame, so the first frame of the next
// round follows the last one of this round. Without video the span of all
// PTS is used, plus the smallest PTS step seen. 0 when there are no PTS.
std::uint64_t repetition_length(const std::vector<PtsSeries>& series);

}  // namespace sim
