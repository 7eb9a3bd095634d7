#pragma once
// "-retry <minutes>": what happens between losing the receiver and recording again. The output
// loop has ended its files in order and closed its channels; this waits for the next attempt to
// connect (pauses from 1 s, doubling to at most 30 s) for up to the given minutes, and says when
// the receiver was lost, why, and when recording went on.
#include <ctime>
#include <string>

#include "input/wait_deadline.h"

enum class retry_step { attempt, stop, give_up };

class receiver_retry {
 public:
  explicit receiver_retry(int minutes);

  bool enabled() const { return window_.count() > 0; }

  // After a loss, or after an attempt that failed: notes the first loss of a gap (message), then
  // waits for the next attempt. A stop request, or the time limit (the calendar time time_limit),
  // ends the wait for an orderly end; SIGUSR2 has nothing to do meanwhile. give_up: the minutes
  // are over.
  retry_step wait_for_attempt(const char* message, std::time_t time_limit);

  // Every stream delivers again: the gap is counted and its line shown.
  void recording_again();

  int gaps() const { return gaps_; }
  const std::string& lost_message() const { return message_; }

 private:
  std::chrono::minutes window_;
  bool lost_ = false;
  wait_clock::time_point lost_at_{};
  std::time_t lost_wall_ = 0;
  wait_clock::duration pause_{};
  std::string message_;
  int gaps_ = 0;
};
