#pragma once
// The byte protections of teletext packets (EN 300 706): Hamming 8/4 for addresses and control
// bits, odd parity for characters; and the bit order of the DVB carriage (EN 300 472), which
// sends every byte of a packet with its first-transmitted bit as the most significant.
#include <cstdint>

namespace ttx {

// The Hamming 8/4 byte of a 4-bit value: bits P1 D1 P2 D2 P3 D3 P4 D4, P1 the least significant.
uint8_t hamming_8_4(uint8_t nibble);
// A 7-bit character with the eighth bit set so that the byte has an odd number of ones.
uint8_t odd_parity(uint8_t character);
// The byte with its bit order reversed.
uint8_t reversed_bits(uint8_t byte);

}  // namespace ttx
