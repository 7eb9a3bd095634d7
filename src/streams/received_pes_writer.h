#pragma once
// "-pes" for teletext and DVB subtitles: each PES packet as it arrived, its header with its
// stuffing bytes included (a teletext packet's header is 0x24 bytes long, as EN 300 472 requires
// of it, and a decoder may rely on that).
#include "streams/series_writer.h"

class received_pes_writer : public series_writer {
 public:
  using series_writer::series_writer;
  // The next packet at out, whole; 0 when none is ready.
  int32_t write_chunk(uint8_t* out) override;

 private:
  // Where the current unit's PES packet begins; -1 when no header is found before it.
  stream_pos packet_start() const;
};
