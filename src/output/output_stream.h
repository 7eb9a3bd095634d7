#pragma once
// One open output: a file of a series, or standard output. The loop puts whole units into the
// stream's buffer; a full buffer goes to the writer thread (output_writer.h), so the loop waits for
// the disk only when the writer is a whole queue behind.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/output_buffer.h"

class output_stream {
 public:
  // Takes the open descriptor; name: for messages. Registers with the writer. A pipe as standard
  // output is widened first.
  output_stream(int fd, std::string name, bool standard_output);
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;

  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  bool is_standard_output() const { return standard_output_; }
  // A pipe with room for n more bytes takes them at once: such a write cannot wait for its reader.
  bool pipe_takes_at_once(size_t n) const;

  // One whole unit of n bytes. failure_message: the loop's, should the write of it fail.
  void put_unit(const void* unit, size_t n, const char* failure_message) {
    std::memcpy(reserve(n), unit, n);
    commit(n, failure_message);
  }
  // Room for a unit of up to n bytes, built in place and then committed with its size.
  uint8_t* reserve(size_t n) {
    if (filling_->length + n > filling_->capacity) make_room(n);
    return filling_->bytes.get() + filling_->length;
  }
  void commit(size_t n, const char* failure_message);

  // Hands the last buffer over together with the close; the writer closes the file and deletes
  // the stream. The caller's pointer is void from here on.
  void retire();

 private:
  friend class output_writer;
  void make_room(size_t n);
  void hand_over(bool closes);

  const int fd_;
  const std::string name_;
  const bool standard_output_;
  const size_t pipe_capacity_;  // bytes, 0 unless a pipe; as at the start
  output_buffer* filling_;     // the loop's; swapped under the writer's lock
  // The writer's, or that of a process end for an error once the writer stands still.
  int64_t file_length_ = 0;  // bytes of whole buffers written: a unit end
  bool failed_ = false;      // a write failed: nothing more goes into the file
};

// Some bytes were put into an output stream in this run; set by the loop's thread only.
inline std::atomic<bool> output_bytes_put{false};
// Bytes that reached the outputs: every buffer written whole, and what stays of one whose write
// failed. Behind what was put by the buffers still on their way; equal once they are written.
inline std::atomic<int64_t> output_bytes_out{0};
inline int64_t output_bytes_written() { return output_bytes_out.load(std::memory_order_relaxed); }
inline bool output_bytes_handed_over() { return output_bytes_put.load(std::memory_order_relaxed); }

inline void output_stream::commit(size_t n, const char* failure_message) {
  output_buffer& b = *filling_;
  b.length += n;
  const int units = b.units.load(std::memory_order_relaxed);
  b.unit_ends[units] = static_cast<uint32_t>(b.length);
  b.units.store(units + 1, std::memory_order_release);
  b.failure_message = failure_message;
  if (n > 0 && !output_bytes_put.load(std::memory_order_relaxed)) {
    output_bytes_put.store(true, std::memory_order_relaxed);
  }
  if (b.length >= kOutputBufferSize || units + 1 == kMaxUnitsPerBuffer) hand_over(false);
}
