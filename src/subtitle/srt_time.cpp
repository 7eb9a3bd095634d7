/*
 * Turns PTS values into SRT times, first as ticks from an origin, then as text.
 */
#include "subtitle/srt_time.h"

#include <cmath>
#include <cstdio>

#include "index/header_fields.h"

namespace {
constexpr double kTicksPerMillisecond = kTicksPerSecond / 1000;
constexpr long long kMillisecondsPerSecond = 1000;
constexpr long long kSecondsPerMinute = 60;
constexpr long long kMinutesPerHour = 60;
constexpr int kTimestampCapacity = 32;
}  // namespace

double srt_ticks(double pts, double origin) {
  // The added wrap keeps a pts just below the origin positive: one 90000 ticks early gives the
  // wrap less 90000, which lies in the upper half and becomes 0.
  const double ticks = std::fmod(pts - origin + kTimestampWrap, kTimestampWrap);
  return ticks < kTimestampWrap / 2 ? ticks : 0;
}

std::string srt_timestamp(double ticks) {
  // Rounded before it is split, so that 59.9996 s carries over to 00:01:00,000.
  const long long ms = std::llround(ticks / kTicksPerMillisecond);
  const long long seconds = ms / kMillisecondsPerSecond;
  const long long minutes = seconds / kSecondsPerMinute;
  char text[kTimestampCapacity];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", minutes / kMinutesPerHour,
                minutes % kMinutesPerHour, seconds % kSecondsPerMinute, ms % kMillisecondsPerSecond);
  return text;
}
