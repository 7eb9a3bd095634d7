#pragma once
// The side of one stream that the separate-stream modes ("-pes", "-raw") write: reads the
// channel's access units through a cursor of its own and hands out the bytes of a file series
// chunk by chunk. A unit is handed out only once the unit after it is indexed.
#include <cstdint>

#include "input/cstream.h"
#include "input/unit_cursor.h"

// A chunk is at most this long: a PES packet, or a piece of audio payload.
inline constexpr int32_t kMaxSeriesChunk = 65535;

class series_writer {
 public:
  explicit series_writer(CStream& channel) : channel_(channel), cursor_(*channel.list, *channel.buffer) {}
  virtual ~series_writer() = default;
  series_writer(const series_writer&) = delete;
  series_writer& operator=(const series_writer&) = delete;

  // The stream's next chunk at out (room for kMaxSeriesChunk bytes): its size, 0 when nothing is
  // ready.
  virtual int32_t write_chunk(uint8_t* out) = 0;
  // The chunk handed out last ended a unit (or none was handed out yet).
  bool between_units() const { return cursor_.left() == 0; }
  // Units listed, the one in use included.
  int32_t listed() const { return cursor_.listed(); }
  const unit_cursor& cursor() const { return cursor_; }

 protected:
  // Releases the finished unit and takes the next once one more is indexed; false when nothing
  // is ready.
  bool take_ready_unit();
  // Skips the bytes before the first MPEG audio frame start among the current unit's first
  // scratch_size; returns them.
  int32_t skip_to_audio_frame(uint8_t* scratch, int32_t scratch_size);

  CStream& channel_;
  unit_cursor cursor_;
  bool first_fill_ = true;
};
