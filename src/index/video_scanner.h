#pragma once
// The scanner of a video stream: synchronises on a sequence header after a PES header with a PTS,
// then appends one unit per video PES packet, covering its payload from the first start code up to
// the next video PES header.
#include "index/scanner_search.h"
#include "index/stream_scanner.h"

class video_scanner : public stream_scanner {
 public:
  progress scan(byte_source& source, unit_sink& sink) override;

 private:
  enum class step {
    find_sync,        // a PES header or the sequence header that synchronises
    read_sync_times,  // the time stamps of a PES header met while synchronising
    await_room,       // a unit is to be completed: the sink must have room for it
    find_unit_end,    // the next video PES header, where the current unit ends
    read_unit_times,  // that header's time stamps, for the next unit
    find_unit_start,  // the first start code after it, where the next unit begins
    peek_unit_start,  // the first bytes of the next unit
  };
  struct header_times {
    double pts;
    double dts;
  };
  // false until the header's bytes are there.
  static bool read_header_times(byte_source& source, stream_pos pos, header_times& times);

  step step_ = step::find_sync;
  scanner_search code_search_{"m_fill_video", "start code"};
  scanner_search header_search_{"m_fill_video", "video PES header"};
  bool searching_ = false;
  stream_pos scan_ = 0;
  stream_pos unit_start_ = 0;
  int32_t kind_ = unit_sequence_header;
  uint8_t code_ = 0;
  header_times times_{-1, -1};
};
