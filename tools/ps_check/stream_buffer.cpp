/*
 * Replays one stream's arrivals against its access units and gathers two results in a
 * BufferCourse: units whose last byte enters after their decoding time, and the fullest level
 * reached with the pack entering then. The two passes read the same inputs and share nothing else
 * but the result. Both need arrivals sorted by stream position; the second also needs their times
 * to rise, because its cursors only move forward.
 */
#include "stream_buffer.h"

#include <algorithm>

namespace ps_check {

namespace {

// The arrival that carries stream byte `position`, or none.
const Arrival* arrival_of(const std::vector<Arrival>& arrivals, std::uint64_t position) {
  // The arrival before the first one that starts past `position` is the only candidate. With [0,
  // 100) and [150, 200), position 120 picks the first and then fails the range test, so a gap
  // gives none.
  auto after = std::upper_bound(arrivals.begin(), arrivals.end(), position,
                                [](std::uint64_t p, const Arrival& a) { return p < a.position; });
  if (after == arrivals.begin()) return nullptr;
  const Arrival& arrival = *std::prev(after);
  return position < arrival.position + arrival.count ? &arrival : nullptr;
}

void find_late_units(const std::vector<Arrival>& arrivals, const std::vector<AccessUnit>& units,
                     BufferCourse& course) {
  for (const AccessUnit& unit : units) {
    // An end of 0 has no last byte, and `unit.end - 1` would wrap to the largest 64-bit value.
    if (unit.end == 0) continue;
    const Arrival* arrival = arrival_of(arrivals, unit.end - 1);
    if (!arrival) continue;
    // With position 0, first 1000 and step 10, a unit ending at 5 has its last byte at 1000 + 4 *
    // 10 = 1040. Decoding at 1040 is in time, at 1039 late.
    const ModelTime last = arrival->first + static_cast<ModelTime>(unit.end - 1 - arrival->position) * arrival->step;
    if (last > unit.decoding) course.late.push_back({unit.decoding, last, arrival->place});
  }
}

// Bytes entered by `t`, for rising `t`.
class EnteredBytes {
 public:
  explicit EnteredBytes(const std::vector<Arrival>& arrivals) : arrivals_(arrivals) {}

  // `t` must not fall between calls. Arrivals before `complete_` are already summed, so only those
  // from there to `started_` are worked out per byte.
  std::uint64_t at(ModelTime t) {
    while (started_ < arrivals_.size() && arrivals_[started_].first <= t) ++started_;
    while (complete_ < started_ && arrivals_[complete_].last() <= t) complete_bytes_ += arrivals_[complete_++].count;
    std::uint64_t bytes = complete_bytes_;
    for (std::size_t i = complete_; i < started_; ++i) {
      const Arrival& a = arrivals_[i];
      // The + 1 counts the byte that enters at `first` itself: first 100, step 10 and t 125 give
      // 25 / 10 + 1 = 3 bytes.
      bytes += std::min(a.count, static_cast<std::uint64_t>((t - a.first) / a.step) + 1);
    }
    return bytes;
  }
  // The latest pack that has begun to enter.
  PackPlace latest_place() const { return started_ == 0 ? PackPlace{} : arrivals_[started_ - 1].place; }

 private:
  const std::vector<Arrival>& arrivals_;
  std::size_t started_ = 0;
  std::size_t complete_ = 0;
  std::uint64_t complete_bytes_ = 0;
};

struct Departure {
  ModelTime time;
  std::uint64_t bytes;
};

// The moments the buffer can be fullest: just after a packet's last byte, and at a decoding time
// before the unit leaves.
void find_largest(const std::vector<Arrival>& arrivals, const std::vector<AccessUnit>& units,
                  BufferCourse& course) {
  std::vector<Departure> departures;
  std::uint64_t previous_end = 0;
  for (const AccessUnit& unit : units) {
    // Ends 100 and 250 give departures of 100 and 150 bytes; an end that does not advance removes
    // nothing, so no byte leaves twice.
    departures.push_back({unit.decoding, unit.end > previous_end ? unit.end - previous_end : 0});
    previous_end = std::max(previous_end, unit.end);
  }
  std::stable_sort(departures.begin(), departures.end(),
                   [](const Departure& a, const Departure& b) { return a.time < b.time; });
  std::vector<ModelTime> moments;
  for (const Arrival& a : arrivals) moments.push_back(a.last());
  for (const Departure& d : departures) moments.push_back(d.time);
  std::sort(moments.begin(), moments.end());

  EnteredBytes entered(arrivals);
  std::size_t left = 0;
  std::uint64_t removed = 0;
  // The strict < keeps a unit due exactly at `t` in the buffer: with 300 bytes in and 200 of them
  // leaving at `t`, the level is 300, not 100.
  for (const ModelTime t : moments) {
    while (left < departures.size() && departures[left].time < t) removed += departures[left++].bytes;
    const std::uint64_t in = entered.at(t);
    // Late units can leave before their bytes have entered, so the level stops at 0 instead of
    // wrapping.
    const std::uint64_t held = in > removed ? in - removed : 0;
    if (held > course.largest) {
      course.largest = held;
      course.largest_place = entered.latest_place();
    }
  }
}

}  // namespace

BufferCourse follow_buffer(const std::vector<Arrival>& arrivals, const std::vector<AccessUnit>& units) {
  BufferCourse course;
  course.units = units.size();
  find_late_units(arrivals, units, course);
  find_largest(arrivals, units, course);
  return course;
}

}  // namespace ps_check
