/*
 * Builds a rising time line from PCR samples and reads it at any byte offset by linear
 * interpolation. The constructor takes the counter's wraps out, so that the lookup can use plain
 * signed differences. The lookup is a binary search and needs the samples in file order.
 */
#include "stream_clock.h"

#include <algorithm>
#include <cmath>

#include "pes_timestamps.h"

namespace sim {
namespace {

constexpr std::int64_t kPcrModulus =
    static_cast<std::int64_t>(kTimestampModulus * kPcrExtensionModulus);

std::int64_t interpolate(std::size_t offset, std::size_t offset_a, std::int64_t ticks_a,
                         std::size_t offset_b, std::int64_t ticks_b) {
  // Avoids a division by zero, which a single point would cause for offsets beyond it.
  if (offset_b == offset_a) return ticks_a;
  const double fraction = (static_cast<double>(offset) - static_cast<double>(offset_a)) /
                          (static_cast<double>(offset_b) - static_cast<double>(offset_a));
  return ticks_a + std::llround(fraction * static_cast<double>(ticks_b - ticks_a));
}

}  // namespace

StreamClock::StreamClock(const std::vector<PcrSample>& samples) {
  std::int64_t wraps = 0;
  for (const auto& sample : samples) {
    std::int64_t ticks = static_cast<std::int64_t>(sample.value) + wraps;
    // A drop of more than half the range is the counter wrapping, not a jump back.
    if (!points_.empty() && ticks < points_.back().ticks - kPcrModulus / 2) {
      // The added range stays in force for the later samples too. With a modulus M, samples of M -
      // 100 and 50 become M - 100 and M + 50, a step of 150.
      wraps += kPcrModulus;
      ticks += kPcrModulus;
    }
    points_.push_back({sample.file_offset, ticks});
  }
}

std::int64_t StreamClock::at(std::size_t file_offset) const {
  if (points_.empty()) return 0;
  if (file_offset <= points_.front().offset) return points_.front().ticks;
  const auto after = std::upper_bound(
      points_.begin(), points_.end(), file_offset,
      [](std::size_t offset, const Point& point) { return offset < point.offset; });
  // Extends the line through the first and last points, with a fraction of 1 or more. Points at
  // offsets 0 and 1000 with 0 and 5000 ticks give 6000 at offset 1200.
  if (after == points_.end()) {
    const Point& first = points_.front();
    const Point& last = points_.back();
    return interpolate(file_offset, first.offset, first.ticks, last.offset, last.ticks);
  }
  // Exists because offsets up to the first point have returned above, so `after` is never the
  // beginning.
  const Point& before = *(after - 1);
  return interpolate(file_offset, before.offset, before.ticks, after->offset, after->ticks);
}

}  // namespace sim
