/*
 * Turns a packet's stream time into the wall-clock time at which to send it.
 */
#include "pacing.h"

#include "stream_clock.h"

namespace sim {

Pacer::Pacer(double speed, SteadyClock::time_point start) : speed_(speed), start_(start) {}

// Example: at speed 4, a clock of 8 seconds is due 2 seconds after the start less the 300 ms lead,
// at 1.7 seconds.
SteadyClock::time_point Pacer::due(std::int64_t clock) const {
  // Must come before the division by speed_; speed 0 yields a time already reached.
  if (!paced()) return start_;
  const double seconds = static_cast<double>(clock) / static_cast<double>(kClockTicksPerSecond);
  const auto offset = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(seconds / speed_));
  return start_ + offset - kSendLead;
}

}  // namespace sim
