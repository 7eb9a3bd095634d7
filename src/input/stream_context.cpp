/*
 * Gathers what happens to one stream in relaxed atomics and turns it into a single context line
 * when a fatal message is due. The describe call has to come first: it builds the label, without
 * which no line is set, and starts the clock for a stream that stays silent. The note calls then
 * update the state, and set_as_fatal_context reads it without changing it.
 */
#include "input/stream_context.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/status_line.h"
#include "input/stream_connection.h"

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr int kNoteCapacity = 192;
}  // namespace

// Monotonic, so setting the system clock does not distort the silence.
int64_t stream_context::now_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void stream_context::describe(int number, const char* kind, int pid, const char* host, int port, int udp_port) {
  char delivery[32] = "TCP";
  if (uses_udp_delivery(udp_port)) std::snprintf(delivery, sizeof delivery, "UDP port %d", udp_port);
  std::snprintf(label_, sizeof label_, "stream %d (%s%sPID 0x%x, %s:%d, %s)", number, kind != nullptr ? kind : "",
                kind != nullptr ? ", " : "", pid, host, port, delivery);
  described_at_ = now_milliseconds();
}

void stream_context::note_data(int32_t bytes) {
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
  last_data_at_.store(now_milliseconds(), std::memory_order_relaxed);
}

void stream_context::note_end(int error) { end_error_.store(error, std::memory_order_relaxed); }

void stream_context::note_bind_failure(int error) { bind_error_.store(error, std::memory_order_relaxed); }

void stream_context::set_as_fatal_context(const char* note) const {
  if (!described()) return;
  const int64_t now = now_milliseconds();
  const int64_t last = last_data_at_.load(std::memory_order_relaxed);
  const int64_t bytes = bytes_.load(std::memory_order_relaxed);
  char silence[96];
  if (last < 0) {
    std::snprintf(silence, sizeof silence, "nothing received in %.1f s", (now - described_at_) / kMillisecondsPerSecond);
  } else {
    std::snprintf(silence, sizeof silence, "%lld bytes received, silent for %.1f s", static_cast<long long>(bytes),
                  (now - last) / kMillisecondsPerSecond);
  }
  char ending[kNoteCapacity] = "";
  const int end_error = end_error_.load(std::memory_order_relaxed);
  const int bind_error = bind_error_.load(std::memory_order_relaxed);
  // A bind failure takes the place of how the connection ended; an end error of -1 means still
  // open and adds nothing.
  if (bind_error != 0) {
    std::snprintf(ending, sizeof ending, "; bind: %s", std::strerror(bind_error));
  } else if (end_error == 0) {
    std::snprintf(ending, sizeof ending, "; the receiver closed the connection");
  } else if (end_error > 0) {
    std::snprintf(ending, sizeof ending, "; recv: %s", std::strerror(end_error));
  }
  // A note from the caller wins; the stored one is used only if bytes came, since it explains data
  // without units.
  if (note == nullptr && bytes > 0) note = unit_note_.load(std::memory_order_relaxed);
  set_fatal_context("%s: %s%s%s%s", label_, silence, ending, note != nullptr ? "; " : "", note != nullptr ? note : "");
}
