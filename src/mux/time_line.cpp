#include "mux/time_line.h"

#include <cmath>
#include <cstdio>

#include "app/status_line.h"
#include "index/header_fields.h"
#include "mux/timing.h"

namespace {
constexpr double kHalfWrap = kTimestampWrap / 2;

void warn(const char* stream_name, time_line_event event, double deviation) {
  print_line(event == time_line_event::jump ? "%s pts jump = %10.1f s, followed" : "%s pts outlier = %10.1f s, ignored",
             stream_name, deviation / kTicksPerSecond);
}
}  // namespace

void time_line::start(double received_base, const char* stream_name) {
  received_base_ = received_base;
  correction_ = 0;
  reference_ = 0;
  holding_ = false;
  stream_name_ = stream_name;
}

double time_line::unwrap(double received) const {
  double placed = received - received_base_ - correction_;
  double distance = placed - reference_;
  return placed - kTimestampWrap * std::floor((distance + kHalfWrap) / kTimestampWrap);
}

placement time_line::place(double received, std::optional<double> expected) {
  if (received < 0) return {kNoPts, time_line_event::none, 0};
  const double placed = unwrap(received);
  const double deviation = expected ? placed - *expected : 0;
  placement result{placed, time_line_event::none, 0};
  bool hold = false;
  if (std::fabs(deviation) <= kDepartureTicks) {
    if (holding_) result.event = time_line_event::outlier;
  } else if (holding_ && std::fabs(deviation - held_deviation_) <= kDepartureTicks) {
    // The held time stamp's course goes on: follow it, by the held unit's own measure.
    correction_ += held_deviation_;
    result = {placed - held_deviation_, time_line_event::jump, 0};
  } else {
    // A departure: held back until the next time stamp tells; one held before it was an outlier.
    result = {kNoPts, holding_ ? time_line_event::outlier : time_line_event::none, 0};
    hold = true;
  }
  if (result.event != time_line_event::none) {
    result.deviation = held_deviation_;
    warn(stream_name_, result.event, held_deviation_);
  }
  holding_ = hold;
  if (hold) {
    held_deviation_ = deviation;
  } else {
    reference_ = result.pts;
  }
  return result;
}
