#include "app/receiver_retry.h"

#include <algorithm>
#include <chrono>

#include "base/signals.h"
#include "base/sleep_milliseconds.h"
#include "base/status_line.h"

namespace {
constexpr std::chrono::seconds kFirstPause{1};
constexpr std::chrono::seconds kLongestPause{30};
constexpr long kStepMilliseconds = 100;  // how often a waiting recorder looks at its signals
constexpr int kClockTextCapacity = 16;

void clock_text(std::time_t at, char* text) {
  std::tm local{};
  localtime_r(&at, &local);
  std::strftime(text, kClockTextCapacity, "%H:%M:%S", &local);
}
}  // namespace

receiver_retry::receiver_retry(int minutes) : window_(minutes) {}

retry_step receiver_retry::wait_for_attempt(const char* message, std::time_t time_limit) {
  const wait_clock::time_point now = wait_clock::now();
  if (!lost_) {
    lost_ = true;
    lost_at_ = now;
    lost_wall_ = std::time(nullptr);
    message_ = message;
    pause_ = kFirstPause;
  }
  const wait_clock::time_point window_end = lost_at_ + window_;
  if (now >= window_end) return retry_step::give_up;
  const wait_clock::time_point attempt = std::min(now + pause_, window_end);
  pause_ = std::min<wait_clock::duration>(pause_ * 2, kLongestPause);
  while (wait_clock::now() < attempt) {
    if (std::time(nullptr) > time_limit) stop_requested.store(1);
    if (stop_requested.load()) return retry_step::stop;
    next_file_requested.store(0);
    sleep_milliseconds(kStepMilliseconds);
  }
  return retry_step::attempt;
}

void receiver_retry::recording_again() {
  if (!lost_) return;
  lost_ = false;
  ++gaps_;
  next_file_requested.store(0);
  char lost_text[kClockTextCapacity];
  char again_text[kClockTextCapacity];
  clock_text(lost_wall_, lost_text);
  clock_text(std::time(nullptr), again_text);
  print_line("receiver lost at %s (%s), recording again at %s", lost_text, message_.c_str(), again_text);
}
