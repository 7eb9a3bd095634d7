#pragma once
// The SRT files beside each file of a series, one per subtitle page: a page's file is opened at
// its first cue in that media file, so a page that shows nothing leaves no file. A cue that spans
// a change of media file goes into both, cut at the change.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "subtitle/srt_cue_file.h"
#include "subtitle/srt_file_names.h"
#include "subtitle/teletext_decoder.h"

class teletext_srt_series {
 public:
  // The pages known before the first cue (the chosen ones, with their languages where known);
  // a page that shows up later joins them with joining_language ("" for none: the stream's
  // language where one was given for all its pages).
  explicit teletext_srt_series(std::vector<subtitle_track> known = {}, std::string joining_language = "");

  // The media file begins: its name without the extension ("vts_01_1") and the PTS players count
  // its time from.
  void begin_file(std::string stem, double origin);
  // Cues of the decoder, each into its page's file.
  void write(const std::vector<teletext_cue>& cues);
  // The media file changes at pts: the cues showing are cut there and go into both files.
  void change_file(teletext_decoder& decoder, double pts, std::string next_stem, double next_origin);
  // The recording ends at pts: the cues showing end there, every file is closed.
  void end(teletext_decoder& decoder, double pts);

 private:
  srt_cue_file& file_for(int page);
  void close_files();

  std::vector<subtitle_track> tracks_;
  std::string joining_language_;
  std::string stem_;
  double origin_ = 0;
  std::map<int, std::unique_ptr<srt_cue_file>> files_;  // by page, of the current media file
};
