#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transport_stream.h"

namespace sim {

inline constexpr std::int64_t kClockTicksPerSecond = 27'000'000;
inline constexpr std::int64_t kClockTicksPerPtsTick = 300;

// The transport stream's own clock at any byte of the file, from the PCRs
// of one PID interpolated by byte position. Being common to all PIDs, it
// keeps audio and video paced alike.
class StreamClock {
 public:
  explicit StreamClock(const std::vector<PcrSample>& samples);

  // Interpolation needs two points; otherwise the caller falls back to PTS.
  bool usable() const { return points_.size() >= 2; }

  // 27 MHz ticks, unwrapped (rising across a PCR wrap). Before the first
  // sample the first value holds; after the last, the average rate goes on.
  std::int64_t at(std::size_t file_offset) const;

 private:
  struct Point {
    std::size_t offset;
    std::int64_t ticks;
  };
  std::vector<Point> points_;
};

}  // namespace sim
