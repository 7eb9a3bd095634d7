#pragma once
// The multiplexer's side of one stream: reads the channel's access units through a cursor, places
// their time stamps on the recording's time line and packs them into the PES packets of packs.
#include "input/cstream.h"
#include "input/unit_cursor.h"
#include "mux/pack_buffer.h"
#include "mux/unit_placement.h"

class stream_packer {
 public:
  stream_packer(CStream& channel, bool video)
      : channel_(channel), cursor_(*channel.list, *channel.buffer, channel.received_sid), placement_(cursor_, video, channel.pid) {}
  virtual ~stream_packer() = default;
  stream_packer(const stream_packer&) = delete;
  stream_packer& operator=(const stream_packer&) = delete;

  // The received time stamp that is time 0 of the recording: every unit's time stamp is placed on
  // the time line that begins there.
  void set_time_base(double time_base) { placement_.start(time_base); }
  // Fills the PES packet of the pack from its cursor on, and sets the SCR the pack asks for.
  virtual void fill_pack(pack_buffer& pack) = 0;
  const unit_cursor& cursor() const { return cursor_; }

 protected:
  CStream& channel_;
  unit_cursor cursor_;
  unit_placement placement_;
  bool first_fill_ = true;
};
