#pragma once
// The sample's transport stream: one teletext PES packet per video frame, the subtitle page's
// cues at their frames and a time-filling header in every packet, which ends the page sent
// before it.
#include <cstdint>
#include <vector>

namespace ttx {

inline constexpr uint64_t kSampleFirstPts = 129600;  // the first video PTS of tools/sample/sample.ts

std::vector<uint8_t> sample_stream(uint64_t first_pts);

}  // namespace ttx
