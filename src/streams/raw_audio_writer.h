#pragma once
// "-raw": the audio payload bytes of consecutive units back to back, from the first frame start.
#include "streams/series_writer.h"

class raw_audio_writer : public series_writer {
 public:
  using series_writer::series_writer;
  // Copies the stream's next raw audio bytes to out; how many, 0 when nothing is ready.
  int32_t write_raw_audio(uint8_t* out);
  int32_t write_chunk(uint8_t* out) override { return write_raw_audio(out); }
};
