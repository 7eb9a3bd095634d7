#pragma once
// What one stream is to the user, and what it has done: the line of context printed before a
// fatal message that concerns the stream ("stream 1 (audio, PID 0x200, 10.0.0.2:31338, TCP): ...").
// The reader thread notes data and the end of its connection; any thread may print.
#include <atomic>
#include <cstdint>

class stream_context {
 public:
  // Names the stream (kind "video", "audio" or nullptr when it is found out from the stream); called
  // once, before any thread uses the context. Silence counts from here.
  void describe(int number, const char* kind, int pid, const char* host, int port, int udp_port);
  bool described() const { return label_[0] != '\0'; }
  const char* label() const { return label_; }

  void note_data(int32_t bytes);
  // The connection ended: error 0 when the receiver closed it, otherwise the errno of the failure.
  void note_end(int error);
  // The UDP socket could not be bound to its port (errno): no datagram can arrive.
  void note_bind_failure(int error);

  int64_t bytes_received() const { return bytes_.load(std::memory_order_relaxed); }

  // What the context line says of a stream that delivers data in which no unit is found (a PID of
  // the wrong kind), whichever wait gives up on it; given before its scanner starts, dropped once
  // the first unit is found. The text must live as long as the context.
  void expect_unit(const char* note) { unit_note_.store(note, std::memory_order_relaxed); }
  void note_unit_found() { unit_note_.store(nullptr, std::memory_order_relaxed); }

  // The context line of the fatal message that follows (see set_fatal_context): the label, how
  // long the stream has been silent, what ended its connection, and note when given (otherwise the
  // note of expect_unit while data came but no unit was found). Nothing for
  // a stream that was never described (a buffer fed by a test).
  void set_as_fatal_context(const char* note = nullptr) const;

 private:
  static int64_t now_milliseconds();

  char label_[160] = "";
  int64_t described_at_ = 0;
  std::atomic<int64_t> last_data_at_{-1};
  std::atomic<int64_t> bytes_{0};
  std::atomic<int> end_error_{-1};   // -1: connection still open
  std::atomic<int> bind_error_{0};
  std::atomic<const char*> unit_note_{nullptr};
};
