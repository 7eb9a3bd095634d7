#include "streams/received_pes_writer.h"

#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/pes_header.h"

namespace {
constexpr int kMaxHeaderDataLength = 255;  // PES_header_data_length is one byte
constexpr int kStreamIdOffset = 3;
constexpr uint8_t kStartCode[] = {0x00, 0x00, 0x01};
}  // namespace

// The header lies right before the payload, its data length unknown: the first length that leads
// back to a packet start with that length in its field. Every candidate lies within the packet's
// own header (the true one matches first at the latest), so nothing before it is read.
stream_pos received_pes_writer::packet_start() const {
  const xelem& unit = cursor_.unit();
  for (int length = 0; length <= kMaxHeaderDataLength; ++length) {
    const stream_pos start = unit.pos - kPesFixedHeaderSize - length;
    if (start < 0) return -1;
    uint8_t header[kPesFixedHeaderSize];
    channel_.buffer().CopyBuffer(start, header, kPesFixedHeaderSize);
    const bool start_code = header[0] == kStartCode[0] && header[1] == kStartCode[1] && header[2] == kStartCode[2];
    if (start_code && header[kStreamIdOffset] == channel_.stream_id() && header[kPesHeaderDataLengthOffset] == length) {
      return start;
    }
  }
  return -1;
}

int32_t received_pes_writer::write_chunk(uint8_t* out) {
  if (!take_ready_unit()) return 0;
  first_fill_ = false;
  const xelem& unit = cursor_.unit();
  const stream_pos start = packet_start();
  const int64_t header_size = unit.pos - start;
  if (start < 0 || header_size + unit.len > kMaxSeriesChunk) {
    print_line("-pes: a packet of stream 0x%02X without its header or too long: left out", channel_.stream_id());
    copy_payload(out, unit.len);  // used up, not written
    return 0;
  }
  channel_.buffer().CopyBuffer(start, out, static_cast<int32_t>(header_size));
  return static_cast<int32_t>(header_size) + copy_payload(out + header_size, unit.len);
}
