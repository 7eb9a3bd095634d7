#include "mux/time_line.h"

#include <cmath>
#include <cstdio>

#include "base/status_line.h"
#include "index/header_fields.h"
#include "mux/timing.h"

namespace {
constexpr double kHalfWrap = kTimestampWrap / 2;

}  // namespace

// With several audio streams, the PID says which one jumped.
void time_line::warn(bool jump, double deviation) const {
  char pid[sizeof " (PID 0xffffffff)"] = "";
  if (pid_ >= 0) std::snprintf(pid, sizeof pid, " (PID 0x%x)", static_cast<unsigned>(pid_));
  print_line(jump ? "%s pts jump = %10.1f s, followed%s" : "%s pts outlier = %10.1f s, ignored%s", stream_name_,
             deviation / kTicksPerSecond, pid);
}

void time_line::start(double received_base, const char* stream_name, int pid) {
  pid_ = pid;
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

double time_line::place(double received, std::optional<double> expected) {
  if (received < 0) return kNoPts;
  const double placed = unwrap(received);
  const double deviation = expected ? placed - *expected : 0;
  if (std::fabs(deviation) <= kDepartureTicks) {
    if (holding_) warn(false, held_deviation_);
    holding_ = false;
    reference_ = placed;
    return placed;
  }
  if (holding_ && std::fabs(deviation - held_deviation_) <= kDepartureTicks) {
    // The held time stamp's course goes on: follow it, by the held unit's own measure.
    warn(true, held_deviation_);
    correction_ += held_deviation_;
    holding_ = false;
    reference_ = placed - held_deviation_;
    return reference_;
  }
  // A departure: held back until the next time stamp tells; one held before it was an outlier.
  if (holding_) warn(false, held_deviation_);
  holding_ = true;
  held_deviation_ = deviation;
  return kNoPts;
}
