#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pes_timestamps.h"

namespace sim {

// A change made to the time stamps of one PID (or of all) from a moment of the served content on:
// a jump that persists (a broadcaster's discontinuity, a channel switch) or an outlier (one PES
// packet with a wrong time stamp, as a corrupted header gives).
struct TimestampFault {
  std::optional<std::uint16_t> pid;  // none: every PID
  double at_seconds = 0;             // of served content since the session began, loops counted
  std::int64_t ticks = 0;            // 90 kHz, may be negative
  bool persists = true;
  int pictures_after = 0;            // a video jump: pictures (packets with a PTS) after the sequence header
};

// The faults one session applies to its PID, in order of the content. A video jump begins at the
// first PES packet at or after its moment whose payload begins with a sequence header, as a
// broadcaster's discontinuity does, or the given number of pictures after it (inside the group of
// pictures, as a splice that ignores them does); an outlier goes into the first packet there that
// has a PTS.
class TimestampFaults {
 public:
  TimestampFaults(const std::vector<TimestampFault>& all, std::uint16_t pid, bool video);
  // What to add (mod 2^33) to this packet's time stamps; clock: 27 MHz ticks of served content.
  std::uint64_t shift_for(std::span<const std::uint8_t> pes, const TimestampFields& fields,
                          std::int64_t clock);

 private:
  struct Pending {
    TimestampFault fault;
    bool done = false;
    int pictures_seen = -1;  // a video jump: pictures since its sequence header (0 there); -1 before it
  };
  std::vector<Pending> faults_;
  bool video_;
  std::int64_t jumped_ = 0;  // sum of the persisting jumps so far
};

}  // namespace sim
