#include "input/receive_loop.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "input/cstream.h"
#include "input/stream_reception.h"

namespace {
constexpr int kRealtimePriorityStep = 15;

void request_realtime_priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR) + kRealtimePriorityStep;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
    print_line("WARNING: cannot enable real-time scheduling for read thread");
  }
}

int milliseconds_until(wait_clock::time_point until, wait_clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  const auto longest = stream_reception::kReceiveTimeout.count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, longest));
}
}  // namespace

receive_loop& receiving_loop() {
  static receive_loop loop;
  return loop;
}

void receive_loop::attach(CStream& channel) {
  channels_.push_back(&channel);
  channel.buffer().supply_from(this);
  if (channel.wants_realtime() && !realtime_requested_) {
    realtime_requested_ = true;
    request_realtime_priority();
  }
}

void receive_loop::detach(CStream& channel) {
  channels_.erase(std::remove(channels_.begin(), channels_.end(), &channel), channels_.end());
  channel.buffer().supply_from(nullptr);
}

bool receive_loop::takes_now(size_t i, wait_clock::time_point now, wait_clock::time_point due) const {
  return polled_[i].revents != 0 || polled_channels_[i]->reception()->holds_bytes() || now >= due;
}

bool receive_loop::any_receive_due(wait_clock::time_point now) const {
  for (size_t i = 0; i < polled_.size(); ++i) {
    if (takes_now(i, now, polled_channels_[i]->reception()->receive_due())) return true;
  }
  return false;
}

void receive_loop::pump(wait_clock::time_point until) {
  polled_.clear();
  polled_channels_.clear();
  wait_clock::time_point wait_end = until;
  for (CStream* channel : channels_) {
    const stream_reception& reception = *channel->reception();
    const int socket = reception.socket_to_poll();
    if (socket < 0) continue;
    polled_.push_back(pollfd{socket, POLLIN, 0});
    polled_channels_.push_back(channel);
    wait_end = std::min(wait_end, reception.holds_bytes() ? wait_clock::time_point{} : reception.receive_due());
  }
  // A signal ends the wait early, which is what it is for; anything else is no way to go on.
  if (poll(polled_.data(), polled_.size(), milliseconds_until(wait_end, wait_clock::now())) < 0 && errno != EINTR) {
    fatal_errorf("receive loop: poll: %s", std::strerror(errno));
  }
  // Once awake, the loop also takes what a socket below its low-water mark holds if half its
  // time-out has passed: the wake-up is what costs, so the slow streams join the fast one's wakes
  // instead of each waking the loop on its own, while at full speed every stream is still received
  // in batches of its mark.
  const auto now = std::chrono::steady_clock::now();
  if (any_receive_due(now)) {
    for (size_t i = 0; i < polled_.size(); ++i) {
      stream_reception& reception = *polled_channels_[i]->reception();
      if (takes_now(i, now, reception.joining_due())) reception.receive_queued(now);
    }
  }
  for (CStream* channel : channels_) {
    channel->reception()->look_at_quiet(now);
    if (channel->has_list()) channel->list().scan();
  }
}
