#pragma once
// A teletext stream of the recording: not packed into the program stream (DVD-Video has no
// teletext), but decoded, its subtitle pages written as SRT files beside each file of the series.
// Its packets are placed on the recording's time line as the audio's are, so that a cue shows
// with the pictures and sound it came with.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/cstream.h"
#include "input/unit_cursor.h"
#include "mux/time_line.h"
#include "subtitle/teletext_decoder.h"
#include "subtitle/teletext_srt_series.h"

class teletext_track {
 public:
  // pages: those chosen (none: every subtitle page); language: ISO 639-2 or "".
  teletext_track(CStream& channel, const std::vector<int>& pages, const std::string& language);

  // The received time stamp that is time 0 of the recording.
  void start(double time_base);
  // Decodes what has arrived up to the recording time up_to (placed ticks), without waiting.
  void follow(double up_to);
  // The first media file begins: its name without extension and the time players count from.
  // Until then (and with no file at all: standard output) the cues are decoded and dropped.
  void begin_file(const std::string& stem, double origin);
  // The media file changes at pts: the cues up to it go into the file that ends.
  void change_file(double pts, const std::string& stem, double origin);
  // The recording ends at pts.
  void end(double pts);

 private:
  bool take_unit();

  xlist& list_;
  unit_cursor cursor_;
  time_line timeline_;
  teletext_decoder decoder_;
  teletext_srt_series series_;
  bool in_file_ = false;  // a media file has begun: cues go into its subtitle files
  bool holding_ = false;   // the current unit lies beyond the last up_to
  double held_pts_ = 0;    // its placed PTS
  std::vector<uint8_t> payload_;
};

// The teletext tracks of a recording, beside its multiplexed streams: the channels keep the PID
// order, the multiplexed streams leave the tracks out.
struct teletext_tracks {
  std::vector<std::unique_ptr<teletext_track>> tracks;
  std::vector<size_t> channels;  // each track's channel, rising

  bool is_track(size_t channel) const;
  // The multiplexed stream of a channel that is no track.
  size_t stream_of(size_t channel) const;
  void follow(double up_to);
  void begin_file(const std::string& stem, double origin);
  void change_file(double pts, const std::string& stem, double origin);
  void end(double pts);
};
