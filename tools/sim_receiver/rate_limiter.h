#pragma once

#include <chrono>
#include <cstddef>

#include "steady_clock.h"

namespace sim {

// Caps a sender's bit rate so a burst (an I-frame, or --speed 0) does not
// overflow the receiver's socket buffer, where datagrams would be lost
// silently. Short bursts pass; once the sender is more than kBurst ahead it
// waits until it is back on schedule, so it wakes every few ms, not per
// datagram.
class RateLimiter {
 public:
  static constexpr std::chrono::milliseconds kBurst{2};

  explicit RateLimiter(double bits_per_second);

  // The time to wait until before sending more (at or before `now`: send at once).
  SteadyClock::time_point send_at(SteadyClock::time_point now) const;
  void sent(std::size_t bytes, SteadyClock::time_point now);

 private:
  double bytes_per_second_;
  SteadyClock::time_point free_at_{};
};

}  // namespace sim
