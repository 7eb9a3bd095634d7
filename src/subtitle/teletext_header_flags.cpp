/*
 * Undoes the Hamming protection of a packet's first eight bytes, turns away a packet whose row is
 * not 0, and joins the nibbles left into a page number and two flags.
 */
#include "subtitle/teletext_header_flags.h"

#include <libzvbi.h>

namespace {
constexpr size_t kHeaderControlEnd = 8;  // address, page units and tens, S1, S2/C4, S3, S4/C5/C6
constexpr int kAddress = 0, kRowHigh = 1, kUnits = 2, kTens = 3, kSubcodeC4 = 5, kSubcodeC5C6 = 7;
constexpr int kMagazineBits = 0x07;
constexpr int kRowLowBit = 0x08;
constexpr int kEraseBit = 0x08;     // C4 in S2's byte
constexpr int kSubtitleBit = 0x08;  // C6 in S4's byte
constexpr int kDigitBits = 4;
constexpr int kMagazineEight = 8;  // sent as magazine 0
}  // namespace

std::optional<teletext_header_flags> read_teletext_header(std::span<const uint8_t> packet) {
  if (packet.size() < kHeaderControlEnd) return std::nullopt;
  int nibbles[kHeaderControlEnd];
  for (size_t i = 0; i < kHeaderControlEnd; ++i) {
    nibbles[i] = vbi_unham8(packet[i]);
    if (nibbles[i] < 0) return std::nullopt;
  }
  // The row's lowest bit shares the first nibble with the magazine: nibbles 9 and 0 give magazine
  // 1, row 1, which is no header.
  const int row = (nibbles[kAddress] & kRowLowBit ? 1 : 0) | nibbles[kRowHigh] << 1;
  if (row != 0) return std::nullopt;
  teletext_header_flags flags;
  const int magazine = nibbles[kAddress] & kMagazineBits;
  // Nibbles of magazine 0, tens 8 and units 8 give 8 << 8 | 8 << 4 | 8, which is 0x888.
  flags.packet_number = (magazine == 0 ? kMagazineEight : magazine) << (2 * kDigitBits) |
                        nibbles[kTens] << kDigitBits | nibbles[kUnits];
  flags.erase = (nibbles[kSubcodeC4] & kEraseBit) != 0;
  flags.subtitle = (nibbles[kSubcodeC5C6] & kSubtitleBit) != 0;
  return flags;
}
