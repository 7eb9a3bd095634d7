#pragma once
// Takes one stream's access units for pack filling with their time stamps placed on the
// recording's time line (unwrapped, jumps followed or outliers held back; see time_line.h).
#include <optional>

#include "index/xlist.h"
#include "input/unit_cursor.h"
#include "mux/time_line.h"
#include "mux/video_course.h"

class unit_placement {
 public:
  unit_placement(unit_cursor& cursor, bool video, int pid) : cursor_(cursor), video_(video), pid_(pid) {}

  // The received time stamp that is time 0 of the recording.
  void start(double time_base);
  // Makes the oldest unit current with its PTS placed on the time line (kNoPts when it had none or
  // is held back as a possible outlier). audio_expected: where an audio stream's course puts it;
  // a video stream's course is its own.
  void take_placed(std::optional<double> audio_expected = std::nullopt);
  // Releases the finished unit and takes the next, placed. Once the list gives no more (the
  // stream was lost), audio goes on with what arrived after the last listed unit, and the loss
  // is thrown when that is used up too.
  void take_next(std::optional<double> audio_expected = std::nullopt);

  // The current unit, its pts placed.
  const xelem& unit() const { return unit_; }
  // Video: received PTS - DTS of the current unit, 0 without DTS.
  double dts_lead() const { return dts_lead_; }
  // Video: the frame period that the latest sequence header announced.
  double frame_ticks() const { return course_.frame_ticks(); }

 private:
  void take_oldest();
  video_unit_facts video_facts();

  unit_cursor& cursor_;
  bool video_;
  int pid_;  // for the warnings of the time line
  time_line timeline_;
  video_course course_;
  xelem unit_{};
  double dts_lead_ = 0;
  const char* loss_ = nullptr;  // the loss that ended the listed units
};
