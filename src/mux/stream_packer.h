#pragma once
// The multiplexer's side of one stream: reads the channel's access units through a cursor, places
// their time stamps on the recording's time line and packs them into the PES packets of packs.
// Every kind of stream is one class behind this interface; the multiplexer asks nothing else of
// it.
#include <cstdint>
#include <optional>

#include "input/cstream.h"
#include "input/unit_cursor.h"
#include "mux/loss_output.h"
#include "mux/pack_buffer.h"
#include "mux/unit_placement.h"

class stream_packer {
 public:
  stream_packer(CStream& channel, bool video)
      : channel_(channel),
        cursor_(channel.list(), channel.buffer(), channel.stream_id()),
        placement_(cursor_, video, channel.pid()),
        stream_id_(channel.stream_id()) {}
  virtual ~stream_packer() = default;
  stream_packer(const stream_packer&) = delete;
  stream_packer& operator=(const stream_packer&) = delete;

  // The received time stamp that is time 0 of the recording: every unit's time stamp is placed on
  // the time line that begins there.
  void set_time_base(double time_base) { placement_.start(time_base); }
  // Fills the PES packet of the pack from its cursor on, and sets the SCR the pack asks for.
  virtual void fill_pack(pack_buffer& pack) = 0;
  // The pending pack has something to send. A stream that sends only now and then (subtitles)
  // may hold none; its fill_pack is then asked again, and returns at once.
  virtual bool holds_pack() const { return true; }
  // Holding none, a unit it waits for the end of is due then (subtitles: a display shows); and the
  // wait for it, where the multiplex has come to that time.
  virtual std::optional<double> awaited() const { return std::nullopt; }
  virtual void await_unit(pack_buffer&) {}
  // The stream's first pack of a file after a split, with buffer_room bytes free in its decoder
  // buffer.
  virtual void fill_first_pack(pack_buffer& pack, int32_t buffer_room) = 0;
  // Bytes of the unit in progress that the file that ends must still carry (0: it may end now),
  // and a pack of up to tail_left of them, which it counts down.
  virtual int32_t bytes_to_frame_end() const = 0;
  virtual void fill_tail(pack_buffer& pack, int32_t& tail_left) = 0;
  // Units (audio frames) that begin in the pack filled last; 0 where the stream does not count
  // them.
  virtual int units_in_last_pack() const { return 0; }
  // After a loss: the filled pending pack and what completes its unit, as far as it came.
  virtual void end_after_loss(pack_buffer& pending, loss_output& out) = 0;

  const unit_cursor& cursor() const { return cursor_; }
  stream_coding coding() const { return channel_.coding(); }
  // Audio: samples per second of the latest frame header read; 0 before the first, and for others.
  virtual int sample_rate() const { return 0; }
  // The id its packets carry, given where the streams are numbered.
  uint8_t stream_id() const { return stream_id_; }
  void set_stream_id(uint8_t id) { stream_id_ = id; }
  // Seconds its packed time runs ahead of its nominal playing time: the status line's "dd".
  double drift() const { return drift_; }

 protected:
  CStream& channel_;
  unit_cursor cursor_;
  unit_placement placement_;
  bool first_fill_ = true;
  double drift_ = 0;

 private:
  uint8_t stream_id_;
};
