#pragma once
// What every fuzz target shares: an input cut into received streams, each fed from memory into a
// CBuffer that is marked as ending (so a wait past its last byte gives up at once), and the
// checks whose failure is a fault of the recorder, reported as a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "input/cbuffer.h"
#include "input/cstream.h"

namespace fuzz {

using input = std::span<const uint8_t>;

// Separates the streams of one input (multi-stream targets); also in the dictionary.
inline constexpr char kStreamSeparator[] = "QXSTREAM";
inline constexpr size_t kStreamSeparatorSize = sizeof kStreamSeparator - 1;
inline constexpr int kMaxStreams = 3;

// The multi-stream targets' input: a control byte, then the streams, separator between them.
struct split_input {
  uint8_t control = 0;
  std::vector<input> streams;  // at least one, at most kMaxStreams; the last takes the rest
};
split_input split(input data);

// A buffer holding all of `stream`, with room to spare so the writer never waits, marked as ending.
CBuffer* fed_buffer(input stream);
// A channel of the given kind over such a buffer (which it owns once made).
std::unique_ptr<CStream> fed_channel(stream_kind kind, input stream);

// Ends the run as a crash: a fault of the recorder that no sanitizer sees.
[[noreturn]] void violation(const char* what, long long a = 0, long long b = 0);
inline void require(bool condition, const char* what, long long a = 0, long long b = 0) {
  if (!condition) violation(what, a, b);
}

// Once per process: fatal errors end the current input, not the process.
void prepare();

}  // namespace fuzz
