#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "session_outcome.h"
#include "steady_clock.h"
#include "unique_fd.h"

namespace sim {

class StopSignal;

// A client's TCP connection (non-blocking). Every wait in it also watches
// the stop signal, the client going away and the session's deadline, so a
// session never blocks past any of them.
class ClientConnection {
 public:
  ClientConnection(UniqueFd fd, const StopSignal& stop);

  int fd() const { return fd_.get(); }
  void set_deadline(SteadyClock::time_point deadline) { deadline_ = deadline; }

  // Sleeps until `until`; without it, until something ends the session.
  // Bytes the client sends meanwhile are read and dropped.
  Outcome wait_until(std::optional<SteadyClock::time_point> until);
  Outcome send_all(std::span<const std::uint8_t> bytes);

  // Sends FIN, then reads until the client closes (at most kCloseLinger) so
  // that unread input does not turn the close into a reset that could
  // destroy data the client has not read yet.
  static constexpr std::chrono::milliseconds kCloseLinger{1000};
  void close_gracefully();
  // Closes at once with a reset (RST), as a receiver that crashes or reboots does.
  void reset();

 private:
  Outcome wait(bool for_writable, std::optional<SteadyClock::time_point> until);
  bool drain_input();  // false once the client has closed
  std::optional<SteadyClock::time_point> earliest_wake(
      std::optional<SteadyClock::time_point> until) const;

  UniqueFd fd_;
  const StopSignal& stop_;
  std::optional<SteadyClock::time_point> deadline_;
};

}  // namespace sim
