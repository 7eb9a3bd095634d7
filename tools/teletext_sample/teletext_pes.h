#pragma once
// Teletext in a PES packet as DVB carries it (EN 300 472): private_stream_1, a header of
// PES_header_data_length 0x24 with the PTS, data_identifier 0x10, then data units of 44 bytes,
// padded with stuffing units so that the packet fills whole transport packets.
#include <cstdint>
#include <vector>

#include "teletext_packet.h"

namespace ttx {

inline constexpr uint8_t kDataUnitSubtitle = 0x03;     // EBU teletext subtitle data
inline constexpr uint8_t kDataUnitNonSubtitle = 0x02;  // EBU teletext non-subtitle data
inline constexpr int kTransportPayload = 184;

// The PES packet of the given packets, in order, PTS in 90 kHz ticks (0 .. 2^33-1).
std::vector<uint8_t> teletext_pes(uint64_t pts, const std::vector<packet>& packets,
                                  uint8_t data_unit_id = kDataUnitSubtitle);

}  // namespace ttx
