#pragma once
// One buffer of output bytes on its way to a file: whole units only (packs, PES packets, chunks of
// audio), with where each one ends, so that a write that fails part way through can be cut back
// to the last whole unit.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class output_stream;

// A buffer goes to the writer once it holds this much: one write(2) per 128 packs.
inline constexpr size_t kOutputBufferSize = 256 * 1024;
// The largest unit a loop puts (a PES packet of up to 65535 bytes, a chunk of audio): it fits
// after any fill below the hand-over size, so a buffer goes out at that size or a little above.
inline constexpr size_t kLargestUnit = 65536;
inline constexpr size_t kOutputBufferCapacity = kOutputBufferSize + kLargestUnit;
// A buffer of very small units goes out early once it holds this many.
inline constexpr int kMaxUnitsPerBuffer = 8192;

struct output_buffer {
  std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(kOutputBufferCapacity);
  size_t capacity = kOutputBufferCapacity;
  size_t length = 0;  // the filling thread's until the buffer is handed over
  std::unique_ptr<uint32_t[]> unit_ends = std::make_unique_for_overwrite<uint32_t[]>(kMaxUnitsPerBuffer);
  // Units complete so far: unit_ends below it and the bytes before the last of them stay as they
  // are. Stored by the filling thread after each unit, read by a process end for an error.
  std::atomic<int> units{0};
  output_stream* stream = nullptr;
  const char* failure_message = nullptr;  // the loop's, should the write fail
  bool closes_stream = false;             // the stream's last buffer: the file is closed after it

  // The bytes of the complete units.
  size_t whole_length() const {
    const int n = units.load(std::memory_order_acquire);
    return n == 0 ? 0 : unit_ends[n - 1];
  }
  void clear() {
    length = 0;
    units.store(0, std::memory_order_relaxed);
    stream = nullptr;
    failure_message = nullptr;
    closes_stream = false;
  }
};
