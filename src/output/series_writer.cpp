#include "output/series_writer.h"

#include "index/mpeg_audio_frame.h"

bool series_writer::take_ready_unit() {
  // Only the unit in use (at first: only the first unit) is listed: wait until one more is indexed.
  if (cursor_.listed() == 1) return false;
  if (!first_fill_) cursor_.release();
  cursor_.take_oldest();
  return true;
}

int32_t series_writer::skip_to_audio_frame(uint8_t* scratch, int32_t scratch_size) {
  cursor_.peek(scratch, scratch_size);
  const int32_t skip = find_mpeg_audio_frame_start(scratch, scratch_size);
  if (skip <= 0) return 0;
  cursor_.skip(skip);
  return skip;
}
