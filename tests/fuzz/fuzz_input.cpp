/*
 * Cuts one fuzz input into streams and feeds them from memory into buffers and channels. The
 * streams from split are views, so the input must outlive them, while fed_buffer copies its bytes
 * and marks the end once all are committed. A failed requirement aborts the process, unlike the
 * fatal errors that prepare has intercepted.
 */
#include "fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/fatal_error.h"

namespace fuzz {

split_input split(input data) {
  split_input result;
  if (data.empty()) {
    result.streams.push_back(data);
    return result;
  }
  result.control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const std::string_view separator(kStreamSeparator, kStreamSeparatorSize);
  // One place is kept for the remainder, so at most two separators cut and a third stays inside
  // the last stream. Adjacent separators give an empty stream.
  while (static_cast<int>(result.streams.size()) + 1 < kMaxStreams) {
    size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    result.streams.push_back(input(reinterpret_cast<const uint8_t*>(rest.data()), at));
    rest.remove_prefix(at + separator.size());
  }
  result.streams.push_back(input(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
  return result;
}

CBuffer* fed_buffer(input stream) {
  // The ring never fills completely and keeps room for the search's look-ahead.
  constexpr int32_t kSpare = 64;
  auto* buffer = new CBuffer(static_cast<int32_t>(stream.size()) + kSpare);
  size_t done = 0;
  // One call may offer less space than the stream still needs, so the copy repeats from where it
  // stopped.
  while (done < stream.size()) {
    uint8_t* write_pointer = nullptr;
    int32_t free = buffer->GetFreeSpace(&write_pointer);
    require(free > 0, "no room in a buffer larger than its stream", static_cast<long long>(done));
    size_t n = std::min(static_cast<size_t>(free), stream.size() - done);
    std::memcpy(write_pointer, stream.data() + done, n);
    buffer->CommitWrite(static_cast<int32_t>(n));
    done += n;
  }
  buffer->MarkEnd();
  return buffer;
}

std::unique_ptr<CStream> fed_channel(stream_kind kind, input stream) {
  std::unique_ptr<CBuffer> buffer(fed_buffer(stream));
  auto channel = std::make_unique<CStream>(kind, buffer.get());  // a throw leaves the buffer here
  buffer.release();
  return channel;
}

void violation(const char* what, long long a, long long b) {
  std::fprintf(stderr, "fuzz violation: %s (%lld %lld)\n", what, a, b);
  std::abort();
}

void prepare() {
  // The initialiser of the static runs on the first call only.
  static const bool prepared = [] {
    intercept_fatal_errors();
    return true;
  }();
  (void)prepared;
}

}  // namespace fuzz
