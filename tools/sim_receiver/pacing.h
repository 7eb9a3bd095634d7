#pragma once

#include <chrono>
#include <cstdint>

#include "steady_clock.h"

namespace sim {

// Sending a little ahead of the stream's clock lets a client read steadily
// instead of waiting on every packet.
inline constexpr std::chrono::milliseconds kSendLead{300};

// When a packet of a connection is due: its stream time scaled by the
// speed, counted from the connection's start. Speed 0 means never wait.
class Pacer {
 public:
  Pacer(double speed, SteadyClock::time_point start);

  bool paced() const { return speed_ > 0; }
  // `clock` in 27 MHz ticks after the stream's first clock value.
  SteadyClock::time_point due(std::int64_t clock) const;

 private:
  double speed_;
  SteadyClock::time_point start_;
};

}  // namespace sim
