#pragma once
// What arrived after the last listed unit of an audio stream: the scanner lists a PES packet only
// once the next header has come, so after a loss the last packet (whole, or as far as it came)
// is found in the buffer where the unit before it ends.
#include <cstdint>
#include <optional>

#include "index/xlist.h"
#include "input/cbuffer.h"

// The PES packet of stream id `id` whose header begins where `unit` ends: its payload as far as
// it arrived, as a unit (PTS as received, or kNoPts); nothing when no such packet begins there or
// none of its payload arrived.
std::optional<xelem> packet_after(CBuffer& buffer, const xelem& unit, uint8_t id);
