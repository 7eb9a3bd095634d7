/*
 * Lays out a PES packet in blocks of 46 bytes: the header with the PTS and the data identifier
 * fill the first, then comes one data unit per teletext packet, then stuffing units up to a
 * multiple of 184 bytes, which is four blocks. The length field is filled in last, when the size
 * is known. Nothing is kept between calls.
 */
#include "teletext_pes.h"

#include "teletext_coding.h"

namespace ttx {
namespace {
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kMarkerAndAlignment = 0x84;  // '10', data_alignment_indicator set
constexpr uint8_t kPtsOnly = 0x80;             // PTS_DTS_flags '10'
constexpr uint8_t kHeaderDataLength = 0x24;
constexpr int kFixedHeader = 9;                // start code to PES_header_data_length
constexpr int kLengthFieldEnd = 6;
constexpr uint8_t kStuffingByte = 0xFF;
constexpr uint8_t kDataIdentifier = 0x10;      // EBU data, the first of 0x10-0x1F
constexpr uint8_t kDataUnitLength = 0x2C;
constexpr uint8_t kStuffingUnit = 0xFF;
constexpr uint8_t kFramingCode = 0xE4;         // 0x27 in the bit order of the data field
constexpr uint8_t kReservedBits = 0xC0;        // reserved_future_use '11'
constexpr uint8_t kFieldParity = 0x20;         // first field
constexpr int kFirstLineOffset = 7;
constexpr int kLastLineOffset = 22;
constexpr uint8_t kPtsPrefix = 0x21;           // '0010' and a marker bit
constexpr uint8_t kMarkerBit = 0x01;

// The 33 bits are split into 3, 15 and 15, each group followed by a marker bit: 129600 becomes 21
// 00 07 F4 81.
void append_pts(std::vector<uint8_t>& out, uint64_t pts) {
  out.push_back(static_cast<uint8_t>(kPtsPrefix | ((pts >> 29) & 0x0E)));
  out.push_back(static_cast<uint8_t>(pts >> 22));
  out.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | kMarkerBit));
  out.push_back(static_cast<uint8_t>(pts >> 7));
  out.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | kMarkerBit));
}

// The unit length of 44 covers the line byte, the framing code and the 42 packet bytes. Only the
// packet bytes are reversed here, as kFramingCode is already in sending order.
void append_unit(std::vector<uint8_t>& out, uint8_t id, int line, const packet& p) {
  out.push_back(id);
  out.push_back(kDataUnitLength);
  out.push_back(static_cast<uint8_t>(kReservedBits | kFieldParity | line));
  out.push_back(kFramingCode);
  for (uint8_t b : p) out.push_back(reversed_bits(b));
}

void append_stuffing_unit(std::vector<uint8_t>& out) {
  out.push_back(kStuffingUnit);
  out.push_back(kDataUnitLength);
  out.insert(out.end(), kDataUnitLength, kStuffingByte);
}
}  // namespace

std::vector<uint8_t> teletext_pes(uint64_t pts, const std::vector<packet>& packets, uint8_t data_unit_id) {
  std::vector<uint8_t> out = {0x00, 0x00, 0x01, kPrivateStream1, 0, 0, kMarkerAndAlignment, kPtsOnly,
                              kHeaderDataLength};
  append_pts(out, pts);
  // The PTS takes 5 of the 36 header bytes declared, so 31 stuffing bytes follow and the data
  // identifier lands at offset 45.
  out.resize(kFixedHeader + kHeaderDataLength, kStuffingByte);
  out.push_back(kDataIdentifier);
  int line = kFirstLineOffset;
  // One packet brings the size to 92 bytes, which two stuffing units fill up to 184; four packets
  // bring it to 230, and three units fill it up to 368.
  for (const packet& p : packets) {
    append_unit(out, data_unit_id, line, p);
    line = line == kLastLineOffset ? kFirstLineOffset : line + 1;
  }
  // The header and the data identifier take one unit's room: units fill the transport packets.
  while (out.size() % kTransportPayload != 0) append_stuffing_unit(out);
  // The 16-bit field counts the bytes after itself: 178 for a packet of 184.
  const size_t length = out.size() - kLengthFieldEnd;
  out[4] = static_cast<uint8_t>(length >> 8);
  out[5] = static_cast<uint8_t>(length);
  return out;
}

}  // namespace ttx
