#include "input/unit_cursor.h"

#include "input/received_packet.h"

namespace {
constexpr int32_t kFetchAheadBytes = 2048;  // a pack's worth
}  // namespace

bool unit_cursor::take_received() {
  const std::optional<xelem> next = packet_after(buffer_, unit_, stream_id_);
  if (!next) return false;
  received_ = true;
  unit_ = *next;
  position_ = unit_.pos;
  left_ = unit_.len;
  return true;
}

const xelem& unit_cursor::take_oldest() {
  unit_ = list_.getelem();
  position_ = unit_.pos;
  left_ = unit_.len;
  return unit_;
}

int32_t unit_cursor::copy(uint8_t* out, int32_t room) {
  const int32_t n = room < left_ ? room : left_;
  // The next copy, in the next pack, reads on from here: fetched meanwhile, its bytes come from
  // the cache.
  buffer_.CopyBuffer(position_, out, n, kFetchAheadBytes);
  position_ += n;
  left_ -= n;
  return n;
}

void unit_cursor::peek(uint8_t* out, int32_t count) const { buffer_.CopyBuffer(position_, out, count); }

void unit_cursor::peek_unit_start(uint8_t* out, int32_t count) const { buffer_.CopyBuffer(unit_.pos, out, count); }

void unit_cursor::skip(int32_t count) {
  position_ += count;
  left_ -= count;
}
