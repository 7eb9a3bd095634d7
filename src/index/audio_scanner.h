#pragma once
// The scanner of an audio stream (MPEG audio or private stream 1): one unit per PES packet, its
// payload, appended once the next header of the same stream id is where the length says.
#include "index/scanner_search.h"
#include "index/stream_scanner.h"

class audio_scanner : public stream_scanner {
 public:
  progress scan(byte_source& source, unit_sink& sink) override;
  bool sends_intermittently() const override { return subtitles_; }

 private:
  enum class step {
    find_header,  // the next PES header (while synchronising: of any audio id)
    read_header,  // its fields
    read_next,    // the header that must follow where its length says
    await_room,   // a unit is complete: the sink must have room for it
  };
  // The header at scan_ is examined; false when it gives no unit.
  bool header_plausible(const uint8_t* header);
  bool ends_at_packet_length(byte_source& source) const;

  step step_ = step::find_header;
  scanner_search search_{"m_fill_audio", "audio PES header"};
  bool searching_ = false;
  bool synchronised_ = false;  // once synchronised, misses are reported
  bool subtitles_ = false;     // a DVB subtitle packet was listed
  stream_pos scan_ = 0;
  uint8_t id_ = 0;
  int length_ = 0;
  xelem unit_{};
};
