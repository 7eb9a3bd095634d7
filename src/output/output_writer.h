#pragma once
// The writer thread: takes whole buffers, in order, from a bounded queue and writes them with
// write(2), the only time counted as the output blocking the input (besides a wait for room in the
// queue). A write that fails cuts its file back to its last whole unit and ends the process.
// A buffer with nothing queued before it, for a pipe that has room for all of it, is written by the
// loop itself: that write cannot wait for the reader.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "output/output_buffer.h"

class output_stream;

// Buffers handed over and not yet taken by the writer; the one in writing comes on top. A loop
// that hands over one more waits (its input is held back meanwhile).
inline constexpr size_t kQueuedBuffers = 4;

class output_writer {
 public:
  // The one writer of the process, started with the first output stream.
  static output_writer& instance();

  // Queues the stream's buffer behind every other, waiting while the queue is full (or writes it
  // at once, as above), and gives the stream an empty one to fill next (none after its last).
  void hand_over(output_stream& stream, bool closes_stream);
  // Waits until everything handed over so far is written, and closed where that was asked.
  void wait_until_written();

  // A new stream gets its first buffer and is written out at a process end for an error.
  void add_stream(output_stream& stream);

  // For tests: buffers handed over so far, those waiting in the queue, and whether a loop waits
  // for room in it.
  uint64_t handed_over() const;
  size_t queued() const;
  bool loop_waits_for_room() const;

  // When the process ends for an error: waits for a write in progress (unless the writer itself
  // is ending the process), lets no other begin, and writes out what was handed over and what the
  // streams' buffers hold in whole units, cutting a file that cannot take it back to its last
  // whole unit. Does nothing before the first output stream.
  static void hold();

 private:
  output_writer();
  void run();
  // The buffer written, or the first failure of the write or the close; ends the process then.
  void write_and_close(output_buffer& buffer);
  void write_held(output_buffer& buffer);
  // A buffer's n bytes reached the file whole: its length and the run's count of bytes written grow.
  static void count_written(output_stream& stream, size_t n);
  void write_in_place(std::unique_lock<std::mutex>& lock, output_buffer& buffer);
  void finish_write();  // mutex held: the write in progress is over, the next may begin
  output_buffer* take_empty();  // mutex held
  void recycle(output_buffer* buffer);

  mutable std::mutex mutex_;
  std::condition_variable work_;   // a buffer was queued
  std::condition_variable room_;   // a buffer was taken from the queue
  std::condition_variable done_;   // a buffer was written
  std::deque<output_buffer*> queue_;
  std::vector<output_buffer*> empty_;
  std::vector<output_stream*> streams_;  // open, not yet closed by the writer
  uint64_t handed_over_ = 0;
  uint64_t written_ = 0;
  bool writing_ = false;
  bool held_ = false;
  bool loop_waits_ = false;
  std::thread thread_;
};

void hold_output();
