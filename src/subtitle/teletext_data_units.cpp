#include "subtitle/teletext_data_units.h"

#include "index/header_fields.h"

namespace {
constexpr size_t kDataIdentifierSize = 1;
constexpr size_t kUnitHeaderSize = 2;        // data_unit_id, data_unit_length
constexpr uint8_t kTeletextUnitLength = 0x2C;
constexpr size_t kLineOffsetByte = 0;        // reserved, field_parity, line_offset
constexpr size_t kFramingCodeByte = 1;
constexpr size_t kLineBytes = 2;             // from the address on
constexpr size_t kLineSize = 42;
constexpr uint8_t kFramingCode = 0xE4;       // 0x27 in the order of the data field
constexpr uint8_t kFieldParityBit = 0x20;    // set: the first field
constexpr uint8_t kLineOffsetBits = 0x1F;
constexpr unsigned kSecondFieldLines = 313;  // a 625-line frame's second field begins here

bool teletext_unit(uint8_t id, uint8_t length) {
  return (id == kTeletextNonSubtitleUnit || id == kTeletextSubtitleUnit) && length == kTeletextUnitLength;
}

vbi_sliced line_of(const uint8_t* unit) {
  vbi_sliced line{};
  line.id = VBI_SLICED_TELETEXT_B;
  const uint8_t place = unit[kLineOffsetByte];
  line.line = (place & kLineOffsetBits) + ((place & kFieldParityBit) ? 0 : kSecondFieldLines);
  for (size_t i = 0; i < kLineSize; ++i) line.data[i] = static_cast<uint8_t>(vbi_rev8(unit[kLineBytes + i]));
  return line;
}
}  // namespace

std::vector<vbi_sliced> teletext_payload_lines(std::span<const uint8_t> payload) {
  std::vector<vbi_sliced> lines;
  // The units follow the data identifier.
  size_t at = kDataIdentifierSize;
  while (at + kUnitHeaderSize <= payload.size()) {
    const uint8_t id = payload[at], length = payload[at + 1];
    const size_t data = at + kUnitHeaderSize;
    if (data + length > payload.size()) break;
    if (teletext_unit(id, length) && payload[data + kFramingCodeByte] == kFramingCode) {
      lines.push_back(line_of(payload.data() + data));
    }
    at = data + length;
  }
  return lines;
}
