/*
 * Keeps the time at which the link would be free again: ask send_at, wait, send, then report the
 * bytes to sent.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace sim {

namespace {
constexpr double kBitsPerByte = 8.0;
}

RateLimiter::RateLimiter(double bits_per_second)
    : bytes_per_second_(bits_per_second / kBitsPerByte) {}

SteadyClock::time_point RateLimiter::send_at(SteadyClock::time_point now) const {
  // At 8 Mbit/s a 1316-byte datagram takes 1.316 ms, so two sent at once put the sender 2.632 ms
  // ahead and it waits.
  return free_at_ - now > kBurst ? free_at_ : now;
}

void RateLimiter::sent(std::size_t bytes, SteadyClock::time_point now) {
  const auto busy = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / bytes_per_second_));
  // Starting from now at the earliest means that idle time earns no credit for a later burst.
  free_at_ = std::max(free_at_, now) + busy;
}

}  // namespace sim
