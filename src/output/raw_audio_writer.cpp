// "-raw": the audio payload bytes of consecutive units back to back, from the first frame start.
#include <algorithm>

#include "index/stream_ids.h"
#include "input/cstream.h"

namespace {
constexpr int kMaxChunk = 65535;
}

int32_t CStream::write_raw_audio(uint8_t* out) {
  if (unit_left == 0 && !take_ready_unit()) return 0;
  if (first_fill) {
    first_fill = false;
    if (sid != stream_id::private_stream_1) skip_to_audio_frame(out, std::min(kMaxChunk, unit_left));
  }
  return copy_from_unit(out, kMaxChunk);
}
