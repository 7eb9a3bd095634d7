/*
 * Turns times, bytes and counts into the short texts that findings, log entries and summary lines
 * are built from.
 */
#include "format.h"

#include <cstdio>

#include "timestamps.h"

namespace ps_check {

std::string format_seconds(std::uint64_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ticks_to_seconds(ticks));
  return text;
}

std::string hex_byte(std::uint8_t value) {
  char text[4];
  // Two lowercase digits with a leading zero: 10 gives "0a".
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

std::string hex_bytes(Bytes data, std::size_t offset, std::size_t count) {
  std::string text;
  // Tested byte by byte, so a range running past the end still shows the bytes that exist.
  for (std::size_t i = 0; i < count && has_range(data, offset, i + 1); ++i) {
    if (!text.empty()) text += ' ';
    text += hex_byte(data[offset + i]);
  }
  return text.empty() ? "nothing" : text;
}

std::string count_of(std::uint64_t count, const char* noun) {
  std::string text = std::to_string(count) + " " + noun;
  if (count != 1) text += 's';
  return text;
}

}  // namespace ps_check
