#pragma once
// "-retry <minutes>": what happens between losing the receiver and recording again. The output
// loop has ended its files in order and closed its channels; this says at once that the receiver
// was lost and why, shows the wait on the progress display, waits for the next attempt to connect
// (pauses of 1 s, then 2 s) for up to the given minutes, names a PID that delivers nothing while
// the ones before it came back, and says when recording went on.
#include <atomic>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/wait_deadline.h"

enum class retry_step { attempt, stop, give_up };

// What the attempt (or the recording) that just failed found out.
struct failed_attempt {
  const char* message;      // the waiting operation's message
  std::string context;      // its line of context ("" when none)
  int delivering;           // streams, in PID order, that delivered before the failing one
  bool name_failing = true;  // false once the failing one was left out: nothing more to say of it
};

class receiver_retry {
 public:
  // pids: the PIDs in stream order; run_start: the calendar time the recording's elapsed time
  // counts from; progress: the waiting display is shown (not with "-q").
  receiver_retry(int minutes, std::vector<int> pids, std::time_t run_start, bool progress);

  bool enabled() const { return window_.count() > 0; }
  // The PIDs of the streams that take part from now on, in stream order.
  void take_part(std::vector<int> pids) { pids_ = std::move(pids); }
  // Between a loss and recording again.
  bool waiting() const { return lost_; }

  // After a loss, or after an attempt that failed: reports it, then waits for the next attempt. A
  // stop request, or the time limit (the calendar time time_limit), ends the wait for an orderly
  // end; SIGUSR2 has nothing to do meanwhile. give_up: the minutes are over.
  retry_step wait_for_attempt(const failed_attempt& failure, std::time_t time_limit);

  // Every stream delivers again: the gap is counted and its line shown.
  void recording_again();
  // The recording ends during the wait (a stop, the time limit, the minutes over): the gap counts.
  void recording_ends();

  // The streams were opened anew at a file change (a PID joined): a gap of its own, short.
  void count_restart() { ++gaps_; }

  int gaps() const { return gaps_.load(); }
  // The loss that began the gap, and its line of context.
  const std::string& lost_message() const { return message_; }
  const std::string& lost_context() const { return context_; }

 private:
  void report(const failed_attempt& failure);
  void show_wait(std::time_t now, int delivering);

  std::chrono::minutes window_;
  std::vector<int> pids_;
  std::time_t run_start_;
  bool progress_;
  bool lost_ = false;
  wait_clock::time_point lost_at_{};
  std::time_t lost_wall_ = 0;
  wait_clock::duration pause_{};
  int attempts_ = 0;
  std::time_t last_shown_ = 0;
  long last_kept_slot_ = -1;
  std::string message_;
  std::string context_;
  std::atomic<int> gaps_{0};  // read by a fatal end in any thread
};
