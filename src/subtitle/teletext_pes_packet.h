#pragma once
// The framing of a teletext PES packet as DVB carries it (EN 300 472): private_stream_1, a length
// that the bytes hold, a header that fits, then data_identifier 0x10-0x1F (EBU data).
#include <cstdint>
#include <optional>
#include <span>

inline constexpr uint8_t kFirstEbuDataIdentifier = 0x10;
inline constexpr uint8_t kLastEbuDataIdentifier = 0x1F;

// The packet's own bytes (its PES_packet_length may leave bytes of the buffer after it), or none
// when the bytes are not a teletext PES packet.
std::optional<std::span<const uint8_t>> teletext_pes_packet(std::span<const uint8_t> bytes);
