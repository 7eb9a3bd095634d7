#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <vector>

#include "datagram_framer.h"
#include "steady_clock.h"
#include "timestamp_faults.h"

namespace sim {

// What every stream connection is served with (from the command line).
struct SessionSettings {
  double speed = 1.0;
  bool loop = false;
  std::uint64_t pts_shift = 0;  // below 2^33
  std::optional<double> close_after_seconds;
  std::optional<std::uint64_t> close_after_bytes;  // counts stream bytes, not garbage
  std::optional<std::uint64_t> stall_after_bytes;
  bool reset_at_close = false;  // the --close-after-* ends are resets (RST), not FINs
  std::optional<double> stall_for_seconds;  // a stall ends after this long; none: it lasts
  // The receiver is down from each window's start to its end: connections open at its start are
  // closed then, and new ones are closed at once. In time order; none: never down.
  struct DownWindow {
    SteadyClock::time_point from;
    SteadyClock::time_point until;
  };
  std::vector<DownWindow> down_windows;
  std::uint64_t garbage_bytes = 0;
  std::size_t udp_payload = 0;
  UdpFaults udp_faults;
  std::size_t audio_pes_carry = 0;  // see PesCarry; 0: audio packets as in the file
  std::string bind_address;
  std::map<std::uint16_t, std::uint8_t> stream_id_overrides;
  // Connections for a PID are closed at once until its time: a stream that starts late.
  std::map<std::uint16_t, SteadyClock::time_point> pid_late_until;
  std::vector<TimestampFault> timestamp_faults;
  std::uint64_t corrupt_one_in = 0;
  std::uint64_t corrupt_seed = 1;
};

}  // namespace sim
