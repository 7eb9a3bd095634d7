#pragma once
// Teletext packets of one display row each (EN 300 706): the page header (packet 0) and the rows
// 1 to 24, 42 bytes from the magazine and row address on, in the order of EN 300 706.
#include <array>
#include <cstdint>
#include <string_view>

namespace ttx {

inline constexpr int kPacketSize = 42;   // address (2 bytes) and 40 data bytes
inline constexpr int kRowColumns = 40;
inline constexpr int kHeaderDisplayColumns = 32;  // the header's display bytes after its 8 control bytes
inline constexpr int kLastRow = 24;
using packet = std::array<uint8_t, kPacketSize>;

// Page numbers as teletext writes them: magazine 1..8 and two hexadecimal digits (0x888 is
// magazine 8, page 88); 0xFF as the digits is the time-filling header that ends a page.
inline constexpr int kTimeFillingPage = 0xFF;

struct page_header {
  int magazine = 8;           // 1..8
  int page = 0x88;            // the two digits, 0x00..0xFF
  int subcode = 0;
  bool erase = false;         // C4: clear the page before its rows arrive
  bool subtitle = false;      // C6
  bool suppress_header = false;  // C7
  bool serial = false;        // C11: magazines in serial order
  int national_option = 0;    // C12-C14 as a number, C12 the most significant (German is 1)
};

// A subtitle page's header as broadcasters send it: the page erased first, the subtitle flag on,
// the header row not shown.
page_header subtitle_page_header(int magazine, int page, int national_option);

packet header_packet(const page_header& header);
// A display row: 40 characters of 7 bits each (padded with spaces), parity added.
packet row_packet(int magazine, int row, std::string_view characters);

}  // namespace ttx
