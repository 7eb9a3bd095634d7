#pragma once
// One stream's received 33-bit time stamps on the recording's own time line: ticks since the time
// base, unbroken across every 2^33 wrap, and going on on the stream's own course across a jump.
//
// A time stamp more than kDepartureTicks off the course its stream predicts is held back (the unit
// is placed as if it had none, so it follows on from the one before). The next time stamp decides:
// back on the old course, the held one was an outlier; on the held one's new course, the jump
// persists and the stream's time line moves by it, so that the stream goes on without a step.
// Each stream measures its own jump, so streams that jump together stay together and a stream
// that jumps alone stays with the others.
#include <optional>

inline constexpr double kDepartureTicks = 90000;  // one second off the course

class time_line {
 public:
  // received_base: the received time stamp that is time 0 of the recording. stream_name and the
  // PID (none when negative) go into the warnings ("video", "audio"; "(PID 0x200)").
  void start(double received_base, const char* stream_name, int pid = -1);

  // Places a received time stamp (0 .. 2^33 - 1, or kNoPts) on the time line; kNoPts when it had
  // none or is held back. expected: where the stream's own course puts this unit; none while it
  // has no course yet (nothing is then held back). Prints one warning line when it decides that
  // the held-back time stamp was an outlier or a jump.
  double place(double received, std::optional<double> expected);

 private:
  // The placed value of a received time stamp nearest the last placed one, modulo 2^33.
  double unwrap(double received) const;

  double received_base_ = 0;
  double correction_ = 0;  // moved so far at jumps: placed = received - base - correction, unwrapped
  double reference_ = 0;  // the last placed time stamp
  bool holding_ = false;  // a departed time stamp waits for the next one
  double held_deviation_ = 0;
  const char* stream_name_ = "";
  int pid_ = -1;

  void warn(bool jump, double deviation) const;
};
