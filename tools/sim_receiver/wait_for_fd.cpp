/*
 * Waits with poll on two descriptors at once, the caller's and the stop signal's, and turns the
 * result into a Wake.
 */
#include "wait_for_fd.h"

#include <poll.h>

#include <cerrno>
#include <limits>

#include "stop_signal.h"

namespace sim {
namespace {

// Rounded up, so a wake-up is never early; -1 waits without limit.
int poll_timeout_ms(std::optional<SteadyClock::time_point> until) {
  if (!until) return -1;
  const auto left = *until - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  // With 0.2 ms left this gives 1; rounding down to 0 would report a timeout before the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                              : static_cast<int>(ms);
}

}  // namespace

Wake wait_for_fd(int fd, short events, const StopSignal& stop,
                 std::optional<SteadyClock::time_point> until, short* revents) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, poll_timeout_ms(until));
    // The deadline is absolute, so the retry waits only for the time that remains.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wake::kFailed;
    // Also written on a timeout, as 0, but left untouched on failure.
    if (revents != nullptr) *revents = fds[0].revents;
    if (ready == 0) return Wake::kTimedOut;
    return fds[1].revents != 0 ? Wake::kStopped : Wake::kReady;
  }
}

}  // namespace sim
