#include "decoding_times.h"

#include <algorithm>
#include <cmath>

#include "constants.h"

namespace ps_check {

namespace {

struct Rate {
  int numerator, denominator;
};
// frame_rate_code 1..8 (ISO/IEC 13818-2 table 6-4)
constexpr Rate kFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

// Positions count fields: a frame picture takes two, a field picture one.
struct Placed {
  long long decoding;  // from the group's first picture
  long long display;   // 2 * temporal_reference, +1 for the second field of a pair
};

std::vector<Placed> place_group(const std::vector<CodedPicture>& pictures, std::size_t begin, std::size_t end) {
  std::vector<Placed> placed;
  long long decoding = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const CodedPicture& p = pictures[i];
    long long display = 2LL * p.temporal_reference;
    const bool second_field = p.field && i > begin && pictures[i - 1].field &&
                              pictures[i - 1].temporal_reference == p.temporal_reference &&
                              !placed.empty() && placed.back().display == display;
    if (second_field) ++display;
    placed.push_back({decoding, display});
    decoding += p.field ? 1 : 2;
  }
  return placed;
}

// Fields by which decoding runs ahead of display: what the B-pictures show, else none.
long long reorder_delay(const std::vector<CodedPicture>& pictures, std::size_t begin,
                        const std::vector<Placed>& placed) {
  std::optional<long long> delay;
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (pictures[begin + i].type == PictureType::bidirectional)
      delay = std::min(delay.value_or(placed[i].decoding - placed[i].display), placed[i].decoding - placed[i].display);
  return delay.value_or(0);
}

using Times = std::vector<std::optional<std::int64_t>>;

// A field's duration in model time.
std::int64_t field_time(const CodedPicture& p, std::int64_t per_tick) {
  return std::llround(field_period_ticks(p.frame_rate_code) * static_cast<double>(per_tick));
}

// The decoding time that a picture's own stamps give.
std::optional<std::int64_t> own_decoding(const CodedPicture& p, const Placed& at, long long delay, std::int64_t per_tick) {
  if (p.stamps.dts) return *p.stamps.dts * per_tick;
  if (!p.stamps.pts) return std::nullopt;
  return *p.stamps.pts * per_tick + (at.decoding - delay - at.display) * field_time(p, per_tick);
}

void time_group(const std::vector<CodedPicture>& pictures, std::size_t begin, std::size_t end,
                std::int64_t per_tick, Times& times) {
  const std::vector<Placed> placed = place_group(pictures, begin, end);
  const long long delay = reorder_delay(pictures, begin, placed);
  std::optional<std::size_t> reference;  // index in the group of the latest stamped picture
  std::optional<std::size_t> first_stamped;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::int64_t field = field_time(pictures[begin + i], per_tick);
    times[begin + i] = own_decoding(pictures[begin + i], placed[i], delay, per_tick);
    if (times[begin + i]) {
      reference = i;
      if (!first_stamped) first_stamped = i;
    } else if (reference) {
      times[begin + i] = *times[begin + *reference] + (placed[i].decoding - placed[*reference].decoding) * field;
    }
  }
  if (!first_stamped) return;
  for (std::size_t i = 0; i < *first_stamped; ++i) {
    const std::int64_t field = field_time(pictures[begin + i], per_tick);
    times[begin + i] = *times[begin + *first_stamped] - (placed[*first_stamped].decoding - placed[i].decoding) * field;
  }
}

std::int64_t duration(const CodedPicture& p, std::int64_t per_tick) { return field_time(p, per_tick) * (p.field ? 1 : 2); }

// Groups without any stamp: each picture one picture period after the one before (and before
// the first timed one, one period before the next).
void fill_untimed(const std::vector<CodedPicture>& pictures, std::int64_t per_tick, Times& times) {
  for (std::size_t i = 1; i < times.size(); ++i)
    if (!times[i] && times[i - 1]) times[i] = *times[i - 1] + duration(pictures[i - 1], per_tick);
  for (std::size_t i = times.size(); i-- > 1;)
    if (!times[i - 1] && times[i]) times[i - 1] = *times[i] - duration(pictures[i - 1], per_tick);
}

}  // namespace

double field_period_ticks(std::uint8_t frame_rate_code) {
  const Rate rate = frame_rate_code >= 1 && frame_rate_code <= 8 ? kFrameRates[frame_rate_code - 1] : Rate{25, 1};
  return kClockHz * rate.denominator / rate.numerator / 2;
}

std::vector<std::optional<std::int64_t>> decoding_times(const std::vector<CodedPicture>& pictures,
                                                        std::int64_t per_tick) {
  Times times(pictures.size());
  // A group of pictures runs from a GOP header (or, in a stream without them, a sequence header)
  // to the next: temporal_reference counts within it.
  const bool has_gop_headers = std::any_of(pictures.begin(), pictures.end(), [](const CodedPicture& p) { return p.gop_header; });
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= pictures.size(); ++i) {
    const bool group_starts = i == pictures.size() || (has_gop_headers ? pictures[i].gop_header : pictures[i].sequence_header);
    if (!group_starts) continue;
    time_group(pictures, begin, i, per_tick, times);
    begin = i;
  }
  fill_untimed(pictures, per_tick, times);
  return times;
}

}  // namespace ps_check
