#include "index/xlist.h"

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "input/stream_loss.h"
#include "input/stream_stopped.h"

namespace {
constexpr int32_t kProducerWakeDivisor = 4;  // a full list wakes its scanner once this share is free
}

namespace {
// Why a stream with data but no unit is not what its place in the PID list says.
const char* wrong_kind_note(int32_t stream_type) {
  if (stream_type == type_video) return "no video sequence found in it: the first PID must be the video";
  if (audio_pids_only) return "no audio frame found in it: -raw takes audio PIDs only";
  return "no audio frame found in it: the PIDs after the first must be audio";
}
}  // namespace

xlist::xlist(CBuffer* stream_buffer, int32_t type) : buffer(stream_buffer), stream_type(type) {
  if (stream_type == type_detect) stream_type = detect_stream_type(buffer);
  buffer->context.expect_unit(wrong_kind_note(stream_type));
  start_scanner();
}

void xlist::start_scanner() {
  auto scanner = stream_type == type_video ? m_fill_video : m_fill_audio;
  thread = std::thread([this, scanner] {
    try {
      scanner(this);
    } catch (const stream_stopped&) {
      // the channel is going away
    } catch (const stream_lost& loss) {
      end_scanner(loss.message);
    } catch (const fatal_condition&) {
      end_scanner(nullptr);
    }
  });
}

void xlist::end_scanner(const char* message) {
  {
    std::lock_guard lock(mutex);
    scanner_gone = true;
    lost_message = message;
  }
  condition.notify_all();
}

bool xlist::scanner_ended() {
  std::lock_guard lock(mutex);
  return scanner_gone;
}

xlist::~xlist() {
  stop();
  buffer->Stop();
  if (thread.joinable()) thread.join();
}

void xlist::stop() {
  {
    std::lock_guard lock(mutex);
    stopping.store(true);
  }
  condition.notify_all();
}

void xlist::wait_while_empty(std::unique_lock<std::mutex>& lock, const char* timeout_message) {
  consumer_waiting.store(true);
  silence_watch watch;
  wait_clock::time_point next_look;
  while (num_elems.load() == 0 && !scanner_gone) {
    if (watch.gives_up(last_appended, next_look)) {
      consumer_waiting.store(false);
      buffer->context.set_as_fatal_context();
      stream_lost_here(timeout_message);
    }
    condition.wait_until(lock, next_look);
  }
  consumer_waiting.store(false);
  // The records indexed before the scanner ended are used up; an intercepted fatal error ended it
  // without a message of its own.
  if (num_elems.load() == 0) stream_lost_here(lost_message != nullptr ? lost_message : timeout_message);
}

xelem xlist::getelem() {
  if (num_elems.load() == 0) {
    std::unique_lock lock(mutex);
    wait_while_empty(lock, "xlist::getelem timeout wait for data");
  }
  return elems[head];
}

int xlist::sid() {
  std::unique_lock lock(mutex);
  wait_while_empty(lock, "xlist::sid: timeout wait for data");
  return stream_id;
}

void xlist::release() {
  // Only the consumer moves the head, and the producer never writes the oldest record while it is
  // listed, so it is read without the mutex.
  buffer->DiscardToPtr(elems[head].pos);
  drop_oldest();
}

void xlist::drop_oldest() {
  head = (head + 1) % max_elems;
  last_released.touch();
  num_elems.fetch_sub(1);
  if (!producer_waiting.load()) return;
  {
    std::lock_guard lock(mutex);  // the scanner is either before its check or inside its wait
    if (!producer_may_continue()) return;
  }
  condition.notify_all();
}

bool xlist::producer_may_continue() const {
  return stopping.load() || max_elems - num_elems.load() >= max_elems / kProducerWakeDivisor;
}

void xlist::wait_for_space(const char* timeout_message) {
  if (num_elems.load() < max_elems && !stopping.load()) return;
  std::unique_lock lock(mutex);
  producer_waiting.store(true);
  silence_watch watch;
  wait_clock::time_point next_look;
  // Woken once a quarter is free; the stream is lost when the consumer takes nothing for too long.
  while (num_elems.load() == max_elems && !stopping.load()) {
    if (watch.gives_up(last_released, next_look)) {
      producer_waiting.store(false);
      buffer->context.set_as_fatal_context();
      stream_lost_here(timeout_message);
    }
    condition.wait_until(lock, next_look, [this] { return producer_may_continue(); });
  }
  producer_waiting.store(false);
  if (stopping.load()) throw stream_stopped{};
}

void xlist::append(const xelem& elem) {
  elems[tail] = elem;
  tail = (tail + 1) % max_elems;
  buffer->context.note_unit_found();
  last_appended.touch();
  // A full list waits for its consumer from now on.
  if (num_elems.load() + 1 == max_elems) last_released.touch();
  num_elems.fetch_add(1);
  if (!consumer_waiting.load()) return;
  {
    std::lock_guard lock(mutex);  // the consumer is either before its check or inside its wait
  }
  condition.notify_all();
}
