#pragma once
// The program stream numbers of the audio streams, given in PID order: MPEG audio gets a stream
// id, AC-3 a sub-stream number of private stream 1. Each kind counts on its own (0xC0, 0xC1, ...
// and 0x80, 0x81, ...), except for DVD-Video, which numbers a title's audio streams jointly: its
// n-th audio stream (from 0) is stream 0xC0 + n when MPEG audio and sub-stream 0x80 + n when AC-3,
// and authoring tools build the disc's audio table from those numbers. The sub-picture streams
// (DVB subtitles) are sub-streams 0x20 + n of private stream 1, counted on their own.
#include <cstdint>

#include "index/stream_ids.h"
#include "index/pes_header.h"

class audio_numbering {
 public:
  explicit audio_numbering(bool dvd_video) : dvd_video_(dvd_video) {}

  struct number {
    uint8_t stream_id;
    uint8_t substream;  // AC-3 only
  };
  // The next audio stream's number; ac3: it is AC-3 (private stream 1).
  number next(bool ac3);
  // The next sub-picture stream's sub-stream number.
  uint8_t next_subpicture();

 private:
  bool dvd_video_;
  int streams_ = 0;
  uint8_t next_mpeg_audio_ = stream_id::mpeg_audio_first;
  uint8_t next_ac3_ = kFirstAc3Substream;
  int subpictures_ = 0;
};
