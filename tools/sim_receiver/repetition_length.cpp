/*
 * Works out how far time stamps must advance for one repetition of the content: the span from
 * lowest to highest PTS plus one step for the last picture or packet. Video series decide alone
 * when they have time stamps; otherwise the others do.
 */
#include "repetition_length.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "pes_timestamps.h"

namespace sim {
namespace {

// Starts inverted, with min above max, so the first value sets both ends and empty() can tell that
// none came.
struct Extent {
  std::int64_t min = std::numeric_limits<std::int64_t>::max();
  std::int64_t max = std::numeric_limits<std::int64_t>::min();
  std::int64_t smallest_step = std::numeric_limits<std::int64_t>::max();
  bool empty() const { return min > max; }
};

void add_series(Extent& extent, const PtsSeries& series, std::uint64_t reference) {
  std::vector<std::int64_t> values;
  values.reserve(series.pts.size());
  // All series are measured from one common reference, so a 33-bit wrap inside the file does not
  // tear the span apart.
  for (const auto pts : series.pts) values.push_back(timestamp_distance(pts, reference));
  if (values.empty()) return;
  // Sorting is needed because video PTS are not in rising order when pictures are stored in
  // decoding order.
  std::sort(values.begin(), values.end());
  extent.min = std::min(extent.min, values.front());
  extent.max = std::max(extent.max, values.back());
  for (std::size_t i = 1; i < values.size(); ++i) {
    const std::int64_t step = values[i] - values[i - 1];
    // Equal time stamps give a step of 0, which would hide the real spacing.
    if (step > 0) extent.smallest_step = std::min(extent.smallest_step, step);
  }
}

std::optional<std::uint64_t> first_pts(const std::vector<PtsSeries>& series) {
  for (const auto& s : series) {
    if (!s.pts.empty()) return s.pts.front() % kTimestampModulus;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t repetition_length(const std::vector<PtsSeries>& series) {
  const auto reference = first_pts(series);
  if (!reference) return 0;
  const bool have_video = std::any_of(series.begin(), series.end(), [](const PtsSeries& s) {
    return s.video && !s.pts.empty();
  });
  Extent extent;
  for (const auto& s : series) {
    if (s.video == have_video) add_series(extent, s, *reference);
  }
  if (extent.empty()) return 0;
  // Without two different values in a series there is no step, and 0 stands in for it.
  const std::int64_t step =
      extent.smallest_step == std::numeric_limits<std::int64_t>::max() ? 0 : extent.smallest_step;
  // Example: PTS 0, 7200 and 3600 span 7200 with a step of 3600, so the result is 10800 and the
  // next round's first picture does not land on the last one.
  return static_cast<std::uint64_t>(extent.max - extent.min + step);
}

}  // namespace sim
