/*
 * Numbers streams in call order; with dvd_video_ both counters restart from the shared index, so
 * AC-3, MPEG, AC-3 get 0x80, 0xC1, 0x82.
 */
#include "mux/audio_numbering.h"

audio_numbering::number audio_numbering::next(bool ac3) {
  const int index = streams_++;
  if (dvd_video_) {
    next_mpeg_audio_ = static_cast<uint8_t>(stream_id::mpeg_audio_first + index);
    next_ac3_ = static_cast<uint8_t>(kFirstAc3Substream + index);
  }
  if (ac3) return {stream_id::private_stream_1, next_ac3_++};
  return {next_mpeg_audio_++, 0};
}
