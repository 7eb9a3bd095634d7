// The test material's byte protections, checked against libzvbi's decoding of them: every
// Hamming 8/4 byte gives its nibble back, a byte with one bit wrong is corrected, characters
// have odd parity.
#include <libzvbi.h>

#include <gtest/gtest.h>

#include "teletext_coding.h"

namespace {

TEST(TeletextCoding, HammingBytesDecodeToTheirNibbleAlsoWithOneBitWrong) {
  for (uint8_t nibble = 0; nibble < 16; ++nibble) {
    const uint8_t byte = ttx::hamming_8_4(nibble);
    EXPECT_EQ(vbi_unham8(byte), nibble);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(vbi_unham8(byte ^ (1 << bit)), nibble) << int(nibble) << " " << bit;
  }
}

TEST(TeletextCoding, CharactersHaveOddParity) {
  for (uint8_t c = 0; c < 0x80; ++c) EXPECT_EQ(vbi_unpar8(ttx::odd_parity(c)), c);
}

TEST(TeletextCoding, ReversedBitsOfTheFramingCode) { EXPECT_EQ(ttx::reversed_bits(0x27), 0xE4); }

}  // namespace
