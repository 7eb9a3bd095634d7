#include "index/xlist.h"

#include <algorithm>

#include "base/run_settings.h"
#include "base/signals.h"
#include "base/stream_loss.h"
#include "index/audio_scanner.h"
#include "index/stream_type_detection.h"
#include "index/video_scanner.h"

namespace {
// The scanner searched past the bytes that came, and none came for too long.
constexpr const char* kStarvedMessage = "SearchStreamId: timeout wait for data";
// While the first bytes are awaited a stop ends the wait at once: nothing is recorded yet, and the
// user should not wait out the silence limit. Looked at this often.
constexpr const char* kStoppedMessage = "stopped while waiting for the first data";
constexpr wait_clock::duration kStopLookInterval = std::chrono::milliseconds(100);

// Why a stream with data but no unit is not what its place in the PID list says.
const char* wrong_kind_note(stream_kind stream_type) {
  if (stream_type == stream_kind::video) return "no video sequence found in it: the first PID must be the video";
  if (audio_pids_only) return "no audio frame found in it: -raw takes audio PIDs only";
  return "no audio frame found in it: the PIDs after the first must be audio";
}

const char* full_list_message(stream_kind type) {
  return type == stream_kind::video ? "m_fill_video: timeout waiting with all buffers filled"
                            : "m_fill_audio: timeout waiting with all buffers filled";
}
}  // namespace

xlist::xlist(stream_input& stream, stream_kind type) : input(stream), stream_type(type) {
  if (stream_type == stream_kind::detect) detect_type();
  input.expect_unit(wrong_kind_note(stream_type));
  if (stream_type == stream_kind::video) {
    scanner = std::make_unique<video_scanner>();
  } else {
    scanner = std::make_unique<audio_scanner>();
  }
}

void xlist::detect_type() {
  stream_type_detection detection;
  silence_watch watch;
  wait_clock::time_point next_look;
  for (;;) {
    if (const auto found = detection.detect(input)) {
      stream_type = *found;
      return;
    }
    if (input.ended() || watch.gives_up(input.last_added(), next_look)) {
      input.set_as_fatal_context();
      stream_lost_here(kStarvedMessage);
    }
    if (stop_requested.load()) throw stream_lost{kStoppedMessage};
    input.wait_for_bytes(std::min(next_look, wait_clock::now() + kStopLookInterval));
  }
}

void xlist::scan() {
  if (scanner_ended()) return;
  if (scanner->scan(input, *this) == stream_scanner::progress::sink_full) {
    wait_clock::time_point next_look;
    check_full_list(next_look);
    return;
  }
  was_full = false;
  if (input.ended()) input_done = true;
  // A consumer waiting for a unit of this list goes by its own deadline. Otherwise a scanner that
  // waits for bytes which cannot come (the connection ended) or do not come loses its stream.
  if (consumer_waiting) return;
  wait_clock::time_point next_look;
  const bool silence_ends = !scanner->sends_intermittently();
  if (input_done || (silence_ends && starved_watch.gives_up(input.last_added(), next_look))) {
    input.set_as_fatal_context();
    lost_message = kStarvedMessage;
    note_stream_loss(lost_message);
  }
}

void xlist::check_full_list(wait_clock::time_point& next_look) {
  if (!was_full) {
    was_full = true;
    full_watch = silence_watch{};
  }
  // The consumer has taken nothing for too long: the units listed are still handed out, then the
  // loss.
  if (full_watch.gives_up(last_released, next_look)) {
    input.set_as_fatal_context();
    lost_message = full_list_message(stream_type);
    note_stream_loss(lost_message);
  }
}

void xlist::wait_while_empty(const char* timeout_message) {
  silence_watch watch;
  wait_clock::time_point next_look;
  const consumer_wait waiting(consumer_waiting);
  for (;;) {
    scan();
    if (num_elems > 0) return;
    if (lost_message != nullptr) stream_lost_here(lost_message);
    if (input_done || watch.gives_up(last_appended, next_look)) {
      input.set_as_fatal_context();
      stream_lost_here(timeout_message);
    }
    input.wait_for_bytes(next_look);
  }
}

xelem xlist::getelem() {
  if (num_elems == 0) wait_while_empty("xlist::getelem timeout wait for data");
  return elems[head];
}

int xlist::sid() {
  if (num_elems == 0) wait_while_empty("xlist::sid: timeout wait for data");
  return stream_id;
}

void xlist::release() {
  input.discard_to(elems[head].pos);
  head = (head + 1) % kMaxListElems;
  --num_elems;
  last_released.touch();
}

void xlist::append(const xelem& elem) {
  elems[tail] = elem;
  tail = (tail + 1) % kMaxListElems;
  ++num_elems;
  input.note_unit_found();
  last_appended.touch();
  // A full list waits for its consumer from now on.
  if (num_elems == kMaxListElems) last_released.touch();
}
