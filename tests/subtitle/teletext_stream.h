#pragma once
// Teletext PES packets for the tests, made by the test material's own encoder (tools/
// teletext_sample), which shares nothing with the decoder under test.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "teletext_packet.h"
#include "teletext_pes.h"

namespace ttx_test {

inline constexpr double kFrame = 3600;  // 40 ms in 90 kHz ticks

struct shown_page {
  ttx::page_header header;
  std::vector<std::pair<int, std::string>> rows;  // row number, 7-bit characters
};

// A subtitle page header (888, erase, subtitle flag) with the given national option.
inline ttx::page_header subtitle_header(int page = 0x88, int national_option = 1, int magazine = 8) {
  return ttx::subtitle_page_header(magazine, page, national_option);
}

// One PES packet: each page's header and rows, then a time-filling header in each magazine (in
// magazine 8 when there are no pages), which ends the page sent in it.
inline std::vector<uint8_t> pes_of(uint64_t pts, const std::vector<shown_page>& pages) {
  std::vector<ttx::packet> packets;
  std::set<int> magazines;
  for (const shown_page& page : pages) {
    packets.push_back(ttx::header_packet(page.header));
    for (const auto& [row, text] : page.rows) packets.push_back(ttx::row_packet(page.header.magazine, row, text));
    magazines.insert(page.header.magazine);
  }
  if (magazines.empty()) magazines.insert(8);
  for (int magazine : magazines) {
    ttx::page_header filler;
    filler.magazine = magazine;
    filler.page = ttx::kTimeFillingPage;
    packets.push_back(ttx::header_packet(filler));
  }
  return ttx::teletext_pes(pts, packets);
}

// A packet with only the time-filling header: what a stream sends between cues.
inline std::vector<uint8_t> quiet_pes(uint64_t pts) { return pes_of(pts, {}); }

}  // namespace ttx_test
