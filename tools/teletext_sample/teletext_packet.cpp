#include "teletext_packet.h"

#include "teletext_coding.h"

namespace ttx {
namespace {
constexpr uint8_t kSpace = 0x20;
constexpr int kMagazineBits = 0x07;   // magazine 8 is sent as 0
constexpr int kNibbleBits = 4;
constexpr int kHeaderControlBytes = 8;
constexpr int kAddressBytes = 2;
constexpr int kS2Shift = 4, kS3Shift = 8, kS4Shift = 12;
constexpr uint8_t kS2Bits = 0x07, kS4Bits = 0x03;

uint8_t nibble(int value, int shift) { return static_cast<uint8_t>((value >> shift) & 0x0F); }
uint8_t flag(bool on, int position) { return static_cast<uint8_t>(on ? 1 << position : 0); }

// Magazine and row address: M1-M3 and R1 in the first byte, R2-R5 in the second.
void write_address(packet& p, int magazine, int row) {
  p[0] = hamming_8_4(static_cast<uint8_t>((magazine & kMagazineBits) | (row & 1) << 3));
  p[1] = hamming_8_4(static_cast<uint8_t>(row >> 1));
}
}  // namespace

page_header subtitle_page_header(int magazine, int page, int national_option) {
  page_header h;
  h.magazine = magazine;
  h.page = page;
  h.erase = true;
  h.subtitle = true;
  h.suppress_header = true;
  h.national_option = national_option;
  return h;
}

packet header_packet(const page_header& h) {
  packet p{};
  write_address(p, h.magazine, 0);
  const int c12 = (h.national_option >> 2) & 1, c13 = (h.national_option >> 1) & 1, c14 = h.national_option & 1;
  // The subcode's 13 bits in four groups of 4, 3, 4 and 2 bits; the control bits fill the rest.
  const uint8_t control[kHeaderControlBytes] = {
      nibble(h.page, 0),                                                        // page units
      nibble(h.page, kNibbleBits),                                              // page tens
      nibble(h.subcode, 0),                                                     // S1
      static_cast<uint8_t>((nibble(h.subcode, kS2Shift) & kS2Bits) | flag(h.erase, 3)),      // S2, C4
      nibble(h.subcode, kS3Shift),                                              // S3
      static_cast<uint8_t>((nibble(h.subcode, kS4Shift) & kS4Bits) | flag(h.subtitle, 3)),   // S4, C5, C6
      flag(h.suppress_header, 0),                                               // C7-C10
      static_cast<uint8_t>(flag(h.serial, 0) | c12 << 1 | c13 << 2 | c14 << 3),  // C11-C14
  };
  for (int i = 0; i < kHeaderControlBytes; ++i) p[kAddressBytes + i] = hamming_8_4(control[i]);
  for (int i = 0; i < kHeaderDisplayColumns; ++i) p[kAddressBytes + kHeaderControlBytes + i] = odd_parity(kSpace);
  return p;
}

packet row_packet(int magazine, int row, std::string_view characters) {
  packet p{};
  write_address(p, magazine, row);
  for (int i = 0; i < kRowColumns; ++i) {
    const uint8_t c = i < static_cast<int>(characters.size()) ? static_cast<uint8_t>(characters[i]) : kSpace;
    p[kAddressBytes + i] = odd_parity(c);
  }
  return p;
}

}  // namespace ttx
