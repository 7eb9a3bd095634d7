#include "app/receiver_retry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "base/signals.h"
#include "app/status_file.h"
#include "base/sleep_milliseconds.h"
#include "base/status_line.h"

namespace {
// A connection attempt to a receiver on the local network costs next to nothing, and the
// recording should go on as soon as the receiver is back: the first attempt after a second, then
// one every two seconds.
constexpr std::chrono::seconds kFirstPause{1};
constexpr std::chrono::seconds kPause{2};
constexpr long kStepMilliseconds = 100;  // how often a waiting recorder looks at its signals
constexpr long kLineKeptEvery = 10;  // seconds, as the recording's progress lines
constexpr unsigned kSecondsPerMinute = 60;
constexpr int kLineCapacity = 512;

unsigned seconds_between(std::time_t from, std::time_t to) { return to > from ? static_cast<unsigned>(to - from) : 0; }
}  // namespace

receiver_retry::receiver_retry(int minutes, std::vector<int> pids, std::time_t run_start, bool progress)
    : window_(minutes), pids_(std::move(pids)), run_start_(run_start), progress_(progress) {}

void receiver_retry::report(const failed_attempt& failure) {
  if (!lost_) {
    lost_ = true;
    lost_at_ = wait_clock::now();
    lost_wall_ = std::time(nullptr);
    message_ = failure.message;
    context_ = failure.context;
    pause_ = kFirstPause;
    attempts_ = 0;
    last_kept_slot_ = -1;
    print_line("receiver lost at %s (%s), connecting again", clock_time_text(lost_wall_).c_str(), message_.c_str());
  }
  // The streams before the failing one came back: the receiver is there, this PID delivers
  // nothing. Said on every attempt, so that a log shows why the recording does not go on.
  const int failing = failure.delivering;
  if (!failure.name_failing || failing <= 0 || failing >= static_cast<int>(pids_.size())) return;
  char attempt[32] = "";
  if (attempts_ > 0) std::snprintf(attempt, sizeof attempt, "attempt %d: ", attempts_);
  print_line("%sPID 0x%x delivers nothing: %s", attempt, pids_[static_cast<size_t>(failing)],
             failure.context.empty() ? failure.message : failure.context.c_str());
}

// The progress display while waiting: the recording's elapsed time, how long the receiver has been
// gone, the attempts so far and the PIDs that do not deliver (yet). Off a terminal a line is kept
// once in every ten seconds of the recording; on a terminal the one line is redrawn throughout
// (the next message ends it, so its last state stays on the screen).
void receiver_retry::show_wait(std::time_t now, int delivering) {
  if (!progress_ || now == last_shown_) return;
  last_shown_ = now;
  const unsigned elapsed = seconds_between(run_start_, now);
  const unsigned gone = seconds_between(lost_wall_, now);
  const long slot = static_cast<long>(elapsed) / kLineKeptEvery;
  const bool kept = !status_line_redraws() && slot != last_kept_slot_;
  if (!kept && !status_line_redraws()) return;
  if (kept) last_kept_slot_ = slot;
  char line[kLineCapacity];
  int length = std::snprintf(line, sizeof line, "%03u:%02u receiver gone %u:%02u, %d attempt%s, not delivering:",
                             elapsed / kSecondsPerMinute, elapsed % kSecondsPerMinute, gone / kSecondsPerMinute,
                             gone % kSecondsPerMinute, attempts_, attempts_ == 1 ? "" : "s");
  for (size_t i = static_cast<size_t>(std::max(delivering, 0)); i < pids_.size(); ++i) {
    if (length >= static_cast<int>(sizeof line)) break;
    length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " PID 0x%x", pids_[i]);
  }
  show_status_line(line, kept);
}

retry_step receiver_retry::wait_for_attempt(const failed_attempt& failure, std::time_t time_limit) {
  report(failure);
  const wait_clock::time_point now = wait_clock::now();
  const wait_clock::time_point window_end = lost_at_ + window_;
  if (now >= window_end) return retry_step::give_up;
  const wait_clock::time_point attempt = std::min(now + pause_, window_end);
  pause_ = kPause;
  while (wait_clock::now() < attempt) {
    const std::time_t wall = std::time(nullptr);
    if (wall > time_limit) stop_requested.store(1);
    if (stop_requested.load()) return retry_step::stop;
    next_file_requested.store(0);
    show_wait(wall, failure.delivering);
    status_file::refresh(recording_state::waiting_for_receiver);
    sleep_milliseconds(kStepMilliseconds);
  }
  ++attempts_;
  return retry_step::attempt;
}

void receiver_retry::recording_again() {
  if (!lost_) return;
  lost_ = false;
  ++gaps_;
  next_file_requested.store(0);
  print_line("receiver lost at %s (%s), recording again at %s", clock_time_text(lost_wall_).c_str(), message_.c_str(),
             clock_time_text(std::time(nullptr)).c_str());
}

void receiver_retry::recording_ends() {
  if (!lost_) return;
  lost_ = false;
  ++gaps_;
  end_status_line();
}
