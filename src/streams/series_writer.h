#pragma once
// The side of one stream that the separate-stream modes ("-pes", "-raw") write: reads the
// channel's access units through a cursor of its own and hands out the bytes of a file series
// chunk by chunk. A unit is handed out only once the unit after it is indexed. Audio chunks end
// with whole frames: the rest of the frame a unit ends in comes from the packet after it (which
// is waited for), and the next unit goes on after those bytes; its PTS still belongs to the first
// frame that begins in what it carries. After a loss the units still listed and what arrived
// after them follow, and a frame that did not come whole is left out.
#include <cstdint>

#include "index/audio_frame_follower.h"
#include "input/cstream.h"
#include "input/unit_cursor.h"

// A chunk is at most this long: a PES packet, or a piece of audio payload.
inline constexpr int32_t kMaxSeriesChunk = 65535;

class series_writer {
 public:
  explicit series_writer(CStream& channel)
      : channel_(channel),
        cursor_(channel.list(), channel.buffer(), channel.stream_id()),
        stream_id_(channel.stream_id()),
        audio_(is_audio_coding(channel.coding())) {}
  virtual ~series_writer() = default;
  series_writer(const series_writer&) = delete;
  series_writer& operator=(const series_writer&) = delete;

  // The stream's next chunk at out (room for kMaxSeriesChunk bytes): its size, 0 when nothing is
  // ready.
  virtual int32_t write_chunk(uint8_t* out) = 0;
  // The chunk handed out last ended a unit (or none was handed out yet).
  bool between_units() const { return own_left_ == 0 && rest_left_ == 0; }
  // After a loss: the units still listed and what arrived after them follow, up to the last whole
  // audio frame.
  void end_stream() { ended_ = true; }
  // Units listed, the one in use included.
  int32_t listed() const { return cursor_.listed(); }
  const unit_cursor& cursor() const { return cursor_; }
  // The id its PES packets carry: as received, unless the mode renumbers it.
  uint8_t stream_id() const { return stream_id_; }
  void set_stream_id(uint8_t id) { stream_id_ = id; }

 protected:
  // Releases the finished unit and takes the next once one more is indexed (audio: two more);
  // false when nothing is ready.
  bool take_ready_unit();
  // After the first unit's start was found: the frames are followed from there.
  void begin_frames();
  // Audio: the unit just taken is completed to its last whole frame (once per unit).
  void settle_unit();
  // Copies up to room bytes of the current unit and then of the frame rest that completes it.
  int32_t copy_payload(uint8_t* out, int32_t room);
  // Skips the bytes before the first MPEG audio frame start among the current unit's first
  // scratch_size; returns them.
  int32_t skip_to_audio_frame(uint8_t* scratch, int32_t scratch_size);

  CStream& channel_;
  unit_cursor cursor_;
  bool first_fill_ = true;
  uint8_t stream_id_;

 private:
  void feed_frames(stream_pos from, int32_t count);

  bool audio_;
  audio_frame_follower frames_;
  bool settled_ = true;
  int32_t own_left_ = 0;           // bytes of the current unit still to hand out
  stream_pos rest_pos_ = 0;        // the rest of its last frame, in the packet after it
  int32_t rest_len_ = 0;
  int32_t rest_left_ = 0;
  int32_t taken_by_previous_ = 0;  // bytes at the next unit's start that went with this one
  bool ended_ = false;
  bool cut_ = false;  // a frame that did not come whole ended the last unit
};
