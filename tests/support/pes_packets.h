#pragma once
// Splits a back-to-back PES stream (as the simulated receiver serves a PID) into its packets.
#include <cstdint>
#include <span>
#include <vector>

namespace qtest {
// Packets by their PES_packet_length; the walk stops at bytes that begin no packet or at a packet
// the bytes do not hold whole.
std::vector<std::span<const uint8_t>> split_pes_packets(std::span<const uint8_t> stream);
}  // namespace qtest
