#pragma once
// "-retry": which of the command line's streams take part in the recording. A PID that delivers
// nothing while the video and the PIDs before it do (the broadcaster moved it) is given a grace
// period and then left out, so that it costs that stream and not the whole recording. The video
// is never left out: without it there is no recording, and its silence is a receiver gone.
#include <vector>

#include "base/wait_deadline.h"

// How long a PID may go on delivering nothing, counted from its first failure, before the recording
// goes on without it.
inline constexpr wait_clock::duration kSilentPidGrace = std::chrono::seconds(10);

class stream_selection {
 public:
  explicit stream_selection(int count);

  // The command-line places (from 0) of the streams that take part, in order.
  const std::vector<int>& places() const { return places_; }
  // The places left out, in the order they were.
  const std::vector<int>& left_out() const { return left_out_; }

  // The stream at position (in places()) failed while the ones before it delivered: true when it
  // has now been silent past the grace and was left out. A failure at position 0 (the video: the
  // receiver is gone) begins every grace anew.
  bool leave_out_when_silent(int position, wait_clock::time_point now);

  // A place left out delivers again: it takes part once more, at its command-line position among
  // the others. Nothing happens for a place that is not left out.
  void rejoin(int place);
  // Some place left out never took part again: a PID that delivered nothing for the whole run.
  bool left_out_for_good() const;

 private:
  std::vector<int> places_;
  std::vector<int> left_out_;
  std::vector<int> rejoined_;  // places that took part again after being left out
  int silent_place_ = -1;                  // the place whose grace runs, -1 when none
  wait_clock::time_point silent_since_{};  // its first failure, already a silence limit long
};
