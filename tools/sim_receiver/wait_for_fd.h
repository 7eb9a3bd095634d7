#pragma once

#include <optional>

#include "steady_clock.h"

namespace sim {

class StopSignal;

enum class Wake { kReady, kStopped, kTimedOut, kFailed };

// Waits until `fd` reports one of `events` (or an error), stop is requested,
// or `until` passes; without `until`, for as long as it takes. Stop wins over
// a ready fd, and an interrupted wait goes on. The fd's events go to
// `revents` when given.
Wake wait_for_fd(int fd, short events, const StopSignal& stop,
                 std::optional<SteadyClock::time_point> until, short* revents = nullptr);

}  // namespace sim
