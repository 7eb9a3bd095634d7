#pragma once
// Reads the indexed access units of one stream in order, for the side that consumes them: takes
// the oldest listed unit, copies its bytes from a read position that moves on, releases it once it
// is used up. The stream's channel keeps the list and the bytes; the cursor only walks them.
#include <cstdint>

#include "index/xlist.h"
#include "input/cbuffer.h"

class unit_cursor {
 public:
  // stream_id: the stream's PES stream id as received.
  unit_cursor(xlist& list, CBuffer& buffer, uint8_t stream_id) : list_(list), buffer_(buffer), stream_id_(stream_id) {}

  // Makes the oldest listed unit current (waiting for one to be indexed), read from its start.
  const xelem& take_oldest();
  // The current unit's record goes from the list, and the bytes before it from the buffer.
  void release() {
    if (!received_) list_.release();
  }
  // After a loss: the PES packet that arrived after the current unit, as far as it came, becomes
  // current (see received_packet.h); from then on units come only this way. False when nothing
  // more arrived.
  bool take_received();
  bool reading_received() const { return received_; }
  // Units listed, the current one included.
  int32_t listed() const { return list_.count(); }

  // Copies up to room bytes of the current unit from the read position on; returns how many.
  int32_t copy(uint8_t* out, int32_t room);
  // Copies count bytes from the read position on without moving it (they may reach past the unit).
  void peek(uint8_t* out, int32_t count) const;
  // Copies the first count bytes of the current unit, wherever the read position is.
  void peek_unit_start(uint8_t* out, int32_t count) const;
  // Moves the read position count bytes on within the current unit.
  void skip(int32_t count);

  const xelem& unit() const { return unit_; }
  int32_t left() const { return left_; }
  stream_pos position() const { return position_; }
  bool at_unit_start() const { return position_ == unit_.pos; }

 private:
  xlist& list_;
  CBuffer& buffer_;
  uint8_t stream_id_;
  bool received_ = false;  // the current unit is not listed
  xelem unit_{};
  stream_pos position_ = 0;
  int32_t left_ = 0;
};
