/*
 * Plain bit arithmetic on single bytes, without state or failure; the two encoders drop input bits
 * above the low four or seven. Packets are protected with these codes first, and their finished
 * bytes are reversed when they go into a PES packet.
 */
#include "teletext_coding.h"

#include <bit>

namespace ttx {
namespace {
constexpr uint8_t kNibbleMask = 0x0F;
constexpr uint8_t kCharacterMask = 0x7F;
constexpr uint8_t kParityBit = 0x80;

constexpr uint8_t bit(uint8_t value, int n) { return (value >> n) & 1; }
}  // namespace

// P1 to P3 each give odd parity together with three of the data bits: 0 becomes 0x15 and 8 becomes
// 0xD0.
uint8_t hamming_8_4(uint8_t nibble) {
  const uint8_t d = nibble & kNibbleMask;
  const uint8_t d1 = bit(d, 0), d2 = bit(d, 1), d3 = bit(d, 2), d4 = bit(d, 3);
  const uint8_t p1 = 1 ^ d1 ^ d3 ^ d4;
  const uint8_t p2 = 1 ^ d1 ^ d2 ^ d4;
  const uint8_t p3 = 1 ^ d1 ^ d2 ^ d3;
  // P4 makes the whole byte odd.
  const uint8_t p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

uint8_t odd_parity(uint8_t character) {
  const uint8_t c = character & kCharacterMask;
  // 0x20 has a single one and stays as it is; 0x41 has two and becomes 0xC1.
  return std::popcount(c) % 2 == 1 ? c : static_cast<uint8_t>(c | kParityBit);
}

uint8_t reversed_bits(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out << 1 | bit(byte, i));
  return out;
}

}  // namespace ttx
