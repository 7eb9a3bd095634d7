// Stream type detection over arbitrary received bytes, all at once and in small chunks: both give
// the same answer.
#include <optional>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "index/access_unit.h"
#include "index/stream_type_detection.h"
#include "support/chunked_source.h"

namespace {
// Chunk sizes run from 1 to 37, chosen by the input's length: 100 bytes give 1 + 100 % 37 = 27.
constexpr size_t kMaxChunk = 37;

std::optional<stream_kind> detected(fuzz::input data, size_t chunk) {
  support::chunked_source source(data, static_cast<int32_t>(data.size()) + 64);
  stream_type_detection detection;
  try {
    while (source.arrive(chunk)) {
      if (const std::optional<stream_kind> type = detection.detect(source)) return type;
    }
    // Once arrive() returns false the loop body no longer runs, so this last attempt covers the
    // state the source is left in.
    if (const std::optional<stream_kind> type = detection.detect(source)) return type;
  } catch (const fatal_condition&) {
    // nothing recognisable in the bytes
  }
  return std::nullopt;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  // One more than the size takes in the whole input and keeps the chunk above zero for an empty
  // one.
  const std::optional<stream_kind> whole = detected({data, size}, size + 1);
  // An empty optional differs from detect and passes: finding no type is a valid answer, returning
  // detect as the type is not.
  fuzz::require(whole != stream_kind::detect, "detected type", static_cast<int>(whole.value_or(stream_kind::detect)));
  const std::optional<stream_kind> chunked = detected({data, size}, 1 + size % kMaxChunk);
  fuzz::require(chunked == whole, "chunked arrival detects another type",
                static_cast<int>(chunked.value_or(stream_kind::detect)), static_cast<int>(whole.value_or(stream_kind::detect)));
  return 0;
}
