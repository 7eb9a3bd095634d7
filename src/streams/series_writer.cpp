#include "streams/series_writer.h"

#include <algorithm>
#include <optional>

#include "index/mpeg_audio_frame.h"
#include "input/received_packet.h"

namespace {
constexpr int32_t kFeedChunk = 4096;
}  // namespace

bool series_writer::take_ready_unit() {
  // Only the unit in use (at first: only the first unit) is listed: wait until one more is
  // indexed; audio waits for one more still, the packet that the unit's last frame may run into.
  // After a loss the listed units go as they are, then what arrived after them.
  if (cut_) return false;
  const int32_t needed = ended_ ? (first_fill_ ? 1 : 2) : audio_ ? 3 : 2;
  if (cursor_.listed() >= needed) {
    if (!first_fill_) cursor_.release();
    cursor_.take_oldest();
  } else if (!ended_ || first_fill_ || !cursor_.take_received()) {
    return false;
  }
  own_left_ = cursor_.left();
  settled_ = !audio_;
  return true;
}

int32_t series_writer::skip_to_audio_frame(uint8_t* scratch, int32_t scratch_size) {
  cursor_.peek(scratch, scratch_size);
  const int32_t skip = find_mpeg_audio_frame_start(scratch, scratch_size);
  if (skip <= 0) return 0;
  cursor_.skip(skip);
  own_left_ = cursor_.left();
  return skip;
}

void series_writer::begin_frames() {
  frames_ = audio_frame_follower(channel_.coding() == stream_coding::ac3);
  frames_.search();
}

void series_writer::feed_frames(stream_pos from, int32_t count) {
  uint8_t chunk[kFeedChunk];
  for (int32_t fed = 0; fed < count;) {
    const int32_t n = std::min(kFeedChunk, count - fed);
    channel_.buffer().CopyBuffer(from + fed, chunk, n);
    frames_.feed(chunk, n);
    fed += n;
  }
}

void series_writer::settle_unit() {
  if (settled_) return;
  settled_ = true;
  const int32_t skip = std::min(taken_by_previous_, cursor_.left());
  cursor_.skip(skip);
  taken_by_previous_ = 0;
  own_left_ = cursor_.left();
  rest_len_ = rest_left_ = 0;
  feed_frames(cursor_.position(), own_left_);
  const int32_t rest = frames_.bytes_to_frame_end();
  if (rest == 0) return;
  const std::optional<xelem> next = packet_after(channel_.buffer(), cursor_.unit(), channel_.stream_id());
  if (next && next->len >= rest) {
    rest_pos_ = next->pos;
    rest_len_ = rest_left_ = taken_by_previous_ = rest;
    feed_frames(rest_pos_, rest);
  } else if (ended_) {
    // The frame never came whole: the unit ends before it (a frame longer than the packets that
    // carry it began in an earlier one, which is written already).
    own_left_ = std::max(0, own_left_ - frames_.bytes_into_frame());
    cut_ = true;
  }
}

int32_t series_writer::copy_payload(uint8_t* out, int32_t room) {
  if (!audio_) {
    const int32_t n = cursor_.copy(out, room);
    own_left_ = cursor_.left();
    return n;
  }
  int32_t n = cursor_.copy(out, std::min(room, own_left_));
  own_left_ -= n;
  if (own_left_ == 0 && rest_left_ > 0 && n < room) {
    const int32_t from_next = std::min(room - n, rest_left_);
    channel_.buffer().CopyBuffer(rest_pos_ + (rest_len_ - rest_left_), out + n, from_next);
    rest_left_ -= from_next;
    n += from_next;
  }
  return n;
}
