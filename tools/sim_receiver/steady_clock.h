#pragma once

#include <chrono>

namespace sim {

// Wall-clock jumps must not disturb pacing or time-outs.
using SteadyClock = std::chrono::steady_clock;

}  // namespace sim
