#pragma once
// When a wait for stream data, a unit or list space gives up. What counts is how long nothing has
// happened to what it waits for (data added, a unit appended, a unit released), on the monotonic
// clock, less the time the output spent blocked in a write: a slow disk or a pausing pipe reader
// holds the input back, it does not end the recording. Before giving up a waiter looks again a
// little later, so that after a pause of the whole process (SIGSTOP, a loaded box) the data that
// waits in the sockets gets the chance to arrive.
#include <atomic>
#include <chrono>
#include <optional>

using wait_clock = std::chrono::steady_clock;

// Nothing for this long and a stream is taken as lost.
inline constexpr wait_clock::duration kSilenceLimit = std::chrono::seconds(3);
// The last part of the limit, seen by the waiter itself, from its first look past the rest.
inline constexpr wait_clock::duration kRecheckDelay = std::chrono::milliseconds(250);

// Marks a blocking output operation (write, open, close, a wait for the writer) for as long as it
// lasts; operations of several threads may overlap.
class output_blocking {
 public:
  output_blocking();
  ~output_blocking();
  output_blocking(const output_blocking&) = delete;
  output_blocking& operator=(const output_blocking&) = delete;
};

// Total time spent in output operations so far, including one in progress.
wait_clock::duration output_blocked_time();

// The last moment something happened to one waited-for thing. Touched by whoever makes it happen,
// read by the waiters, from any thread.
class activity_mark {
 public:
  activity_mark() { touch(); }
  void touch();
  // Time since the last touch, less the output's blocked time since then.
  wait_clock::duration quiet_for(wait_clock::time_point now) const;

 private:
  // Clock ticks. Read apart from each other, the two may come from touches a moment apart: a
  // difference far below what a wait measures.
  std::atomic<wait_clock::rep> at_{0};
  std::atomic<wait_clock::rep> blocked_at_{0};
};

// One waiter's view: after each wake-up it asks whether to give up, and learns when to look next.
class silence_watch {
 public:
  bool gives_up(const activity_mark& mark, wait_clock::time_point& next_look);

 private:
  std::optional<wait_clock::time_point> first_look_past_;
};
