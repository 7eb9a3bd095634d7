// Decoding of the 90 kHz clock fields: the 6-byte SCR of an MPEG-2 pack
// header and the 5-byte PTS/DTS of a PES header.
#pragma once

#include <cstdint>
#include <optional>

#include "bytes.h"

namespace ps_check {

struct Scr {
  std::uint64_t base = 0;       // 90 kHz ticks
  std::uint32_t extension = 0;  // 27 MHz remainder
};

// nullopt when the field is short, lacks the '01' prefix or a marker bit.
std::optional<Scr> decode_scr(Bytes data, std::size_t offset);

// `prefix` is the 4-bit code in front ('0010' PTS only, '0011'/'0001' with DTS).
std::optional<std::uint64_t> decode_pts(Bytes data, std::size_t offset,
                                        std::uint8_t prefix);

double ticks_to_seconds(std::uint64_t ticks);

}  // namespace ps_check
