/*
 * Hands out a stream's audio payload in chunks without headers, dropping what precedes the first
 * MPEG audio frame start.
 */
#include "streams/raw_audio_writer.h"

#include <algorithm>


int32_t raw_audio_writer::write_raw_audio(uint8_t* out) {
  // A unit too long for one chunk is continued here without taking another.
  if (between_units() && !take_ready_unit()) return 0;
  if (first_fill_) {
    first_fill_ = false;
    if (channel_.coding() == stream_coding::mpeg_audio) {
      skip_to_audio_frame(out, std::min(kMaxSeriesChunk, cursor_.left()));
    }
    begin_frames();
  }
  settle_unit();
  if (between_units()) return write_raw_audio(out);  // all of it went with the chunk before
  return copy_payload(out, kMaxSeriesChunk);
}
