#pragma once
// The page number and control bits of a teletext page header (packet 0, EN 300 706), read from a
// packet in its own byte order (the magazine and row address first).
#include <cstdint>
#include <optional>
#include <span>

struct teletext_header_flags {
  int packet_number = 0;  // magazine (1..8) and the two page digits: 0x888
  bool erase = false;     // C4
  bool subtitle = false;  // C6
};

// None when the packet is not a page header or a Hamming-protected byte is beyond repair.
std::optional<teletext_header_flags> read_teletext_header(std::span<const uint8_t> packet);
