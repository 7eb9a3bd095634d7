#include "index/xlist.h"

#include "app/fatal_error.h"
#include "input/stream_stopped.h"
#include "input/wait_deadline.h"

xlist::xlist(CBuffer* stream_buffer, int32_t type) : buffer(stream_buffer), stream_type(type) {
  if (stream_type == type_detect) stream_type = detect_stream_type(buffer);
  start_scanner();
}

void xlist::start_scanner() {
  auto scanner = stream_type == type_video ? m_fill_video : m_fill_audio;
  thread = std::thread([this, scanner] {
    try {
      scanner(this);
    } catch (const stream_stopped&) {
      // the channel is going away
    } catch (const fatal_condition&) {
      end_scanner();
    }
  });
}

void xlist::end_scanner() {
  {
    std::lock_guard lock(mutex);
    scanner_gone = true;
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

void xlist::print_context(bool first_unit) const {
  const bool data_without_unit = first_unit && buffer->context.bytes_received() > 0;
  const char* note = stream_type == type_video ? "no video sequence found in it: the first PID must be the video"
                                               : "no audio frame found in it: the PIDs after the first must be audio";
  buffer->context.set_as_fatal_context(data_without_unit ? note : nullptr);
}

void xlist::wait_while_empty(std::unique_lock<std::mutex>& lock, const char* timeout_message, bool first_unit) {
  while (num_elems.load() == 0) {
    if (scanner_gone) fatal_error(timeout_message);
    if (condition.wait_until(lock, wait_deadline()) == std::cv_status::timeout && num_elems.load() == 0) {
      print_context(first_unit);
      fatal_error(timeout_message);
    }
  }
}

xelem xlist::getelem() {
  std::unique_lock lock(mutex);
  wait_while_empty(lock, "xlist::getelem timeout wait for data");
  return elems[0];
}

int xlist::sid() {
  std::unique_lock lock(mutex);
  wait_while_empty(lock, "xlist::sid: timeout wait for data", true);
  return stream_id;
}

void xlist::release() {
  // Only the consumer moves records, and the producer writes at index num_elems >= 1, so the
  // oldest record can be read without the mutex.
  buffer->DiscardToPtr(elems[0].pos);
  {
    std::lock_guard lock(mutex);
    int32_t n = num_elems.load();
    for (int32_t i = 1; i < n; ++i) elems[i - 1] = elems[i];
    num_elems.store(n - 1);
  }
  condition.notify_all();
}

void xlist::wait_for_space(const char* timeout_message) {
  std::unique_lock lock(mutex);
  while (num_elems.load() == max_elems) {
    if (stopping.load()) throw stream_stopped{};
    if (condition.wait_until(lock, wait_deadline()) == std::cv_status::timeout && num_elems.load() == max_elems &&
        !stopping.load()) {
      print_context(false);
      fatal_error(timeout_message);
    }
  }
  if (stopping.load()) throw stream_stopped{};
}

void xlist::append(const xelem& elem) {
  {
    std::lock_guard lock(mutex);
    int32_t n = num_elems.load();
    elems[n] = elem;
    num_elems.store(n + 1);
  }
  condition.notify_all();
}
