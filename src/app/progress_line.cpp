/*
 * Builds the progress line from left to right: elapsed time, stream texts in the order given,
 * bytes written and, with a limit, the time left. Nothing is kept between calls.
 */
#include "app/progress_line.h"

#include <cstdio>

namespace {
constexpr unsigned kSecondsPerMinute = 60;
constexpr double kBytesPerMegabyte = 1e6;
constexpr double kBytesPerGigabyte = 1e9;
constexpr int kTextCapacity = 48;
}  // namespace

std::string minutes_and_seconds(unsigned seconds) {
  char text[kTextCapacity];
  // The width pads but does not cut: 750 seconds give "012:30", 60000 give "1000:00".
  std::snprintf(text, sizeof text, "%03u:%02u", seconds / kSecondsPerMinute, seconds % kSecondsPerMinute);
  return text;
}

std::string byte_amount(int64_t bytes) {
  char text[kTextCapacity];
  // The switch to GB comes at 999,950,000 bytes, where one decimal would round up to 1000.0.
  const double amount = static_cast<double>(bytes);
  // Rounded as it will be printed: 999.96 MB shows as "1.00 GB", not "1000.0 MB".
  if (amount < kBytesPerGigabyte - kBytesPerMegabyte / 20) {
    std::snprintf(text, sizeof text, "%.1f MB", amount / kBytesPerMegabyte);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", amount / kBytesPerGigabyte);
  }
  return text;
}

std::string format_progress_line(unsigned elapsed, const std::vector<std::string>& stream_texts,
                                 int64_t bytes_written, int seconds_left) {
  std::string line = minutes_and_seconds(elapsed);
  for (const std::string& text : stream_texts) line += " " + text;
  line += " " + byte_amount(bytes_written) + " written";
  if (seconds_left != kNoTimeLimit) {
    // Clamped before the cast, since a negative value would turn into a huge unsigned time.
    line += ", " + minutes_and_seconds(static_cast<unsigned>(seconds_left > 0 ? seconds_left : 0)) + " left";
  }
  return line;
}
