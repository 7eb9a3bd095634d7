// Stream type detection over arbitrary received bytes.
#include <memory>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "index/xlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  std::unique_ptr<CBuffer> buffer(fuzz::fed_buffer({data, size}));
  try {
    const int32_t type = detect_stream_type(buffer.get());
    fuzz::require(type == type_video || type == type_audio, "detected type", type);
  } catch (const fatal_condition&) {
    // nothing recognisable in the bytes
  }
  return 0;
}
