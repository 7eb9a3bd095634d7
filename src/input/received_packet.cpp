/*
 * Recovers an audio packet that the scanner has not listed: the PES header expected right behind a
 * unit is copied out and checked, and its fields become an xelem.
 */
#include "input/received_packet.h"

#include "index/header_fields.h"
#include "index/pes_header.h"

std::optional<xelem> packet_after(CBuffer& buffer, const xelem& unit, uint8_t id) {
  const stream_pos at = unit.pos + unit.len;
  const stream_pos arrived = buffer.received_end();
  if (arrived - at < kPesHeaderCopySize) return std::nullopt;
  uint8_t header[kPesHeaderCopySize];
  buffer.CopyBuffer(at, header, kPesHeaderCopySize);
  const bool packet_start = header[0] == 0 && header[1] == 0 && header[2] == 1 && header[3] == id;
  const stream_pos payload = at + kPesFixedHeaderSize + header[kPesHeaderDataLengthOffset];
  const stream_pos packet_end = at + kPesLengthFieldEnd + pes_len(header);
  // A packet cut off midway ends where the received bytes end: starting at 1000, with its end at
  // 3000 but 2500 received, it stops at 2500.
  const stream_pos payload_end = packet_end < arrived ? packet_end : arrived;
  if (!packet_start || payload >= payload_end) return std::nullopt;
  const double pts = (header[kPesPtsFlagsOffset] & kPtsOnlyFlags) != 0 ? pes_pts(header) : kNoPts;
  return xelem{payload, static_cast<int32_t>(payload_end - payload), pts, unit_other};
}
