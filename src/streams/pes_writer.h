#pragma once
// "-pes": one PES packet per access unit (more when a unit is too long for one), carrying the
// unit's PTS as received in its first packet.
#include "streams/series_writer.h"

class pes_writer : public series_writer {
 public:
  using series_writer::series_writer;
  // Builds the stream's next PES packet at out; its size, 0 when nothing is ready.
  int32_t write_pes(uint8_t* out);
  int32_t write_chunk(uint8_t* out) override { return write_pes(out); }

 private:
  // The first packet: video begins with a sequence header, MPEG audio at a frame start.
  void begin_stream(uint8_t* scratch);

  bool pts_pending_ = false;
  double unit_pts_ = 0;
};
