/*
 * Hands out stream numbers from running counters, so the order of calls decides them.
 */
#include "mux/audio_numbering.h"

#include "base/fatal_error.h"
#include "subtitle/subpicture_unit.h"

audio_numbering::number audio_numbering::next(bool ac3) {
  const int index = streams_++;
  // Both counters are reset from the joint index, so the other kind skips a number: MPEG, AC-3,
  // MPEG gives 0xC0, 0x81, 0xC2.
  if (dvd_video_) {
    next_mpeg_audio_ = static_cast<uint8_t>(stream_id::mpeg_audio_first + index);
    next_ac3_ = static_cast<uint8_t>(kFirstAc3Substream + index);
  }
  if (ac3) return {stream_id::private_stream_1, next_ac3_++};
  return {next_mpeg_audio_++, 0};
}

// Ten PIDs make at most nine: DVD-Video's 32 sub-picture streams are never reached.
uint8_t audio_numbering::next_subpicture() {
  const int substream = subpicture::kFirstSubstream + subpictures_++;
  // Checked while still an int, before the cast narrows it.
  if (substream > subpicture::kLastSubstream) fatal_error("more than 32 sub-picture streams");
  return static_cast<uint8_t>(substream);
}
