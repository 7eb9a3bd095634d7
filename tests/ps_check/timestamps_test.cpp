// The clock fields decode to the values the builder encoded, over the whole
// 33-bit range, and broken markers are refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "format.h"
#include "pack_builder.h"
#include "timestamps.h"

namespace psc_test {
namespace {

// The encoded clock is split into 3, 15 and 15 bits with markers between, so the values sit on
// both sides of bit 15 and bit 30 and reach the 33-bit maximum, 0x1FFFFFFFF.
constexpr std::uint64_t kValues[] = {0, 1, 146, 18000, 0x7FFF, 0x8000, 0x3FFFFFFF,
                                     0x40000000, 0x1FFFFFFFFull, 0x123456789ull};

TEST(Timestamps, ScrRoundTrips) {
  for (std::uint64_t value : kValues) {
    const auto scr = ps_check::decode_scr(scr_field(value, 0x155), 0);
    ASSERT_TRUE(scr.has_value()) << value;
    EXPECT_EQ(scr->base, value);
    EXPECT_EQ(scr->extension, 0x155u);
  }
}

// The last argument of decode_pts is the four-bit prefix it must find, so each value is tried with
// 0x2 and 0x1.
TEST(Timestamps, PtsRoundTrips) {
  for (std::uint64_t value : kValues) {
    EXPECT_EQ(ps_check::decode_pts(pts_field(value), 0, 0x2), value);
    EXPECT_EQ(ps_check::decode_pts(pts_field(value, 0x1), 0, 0x1), value);
  }
}

// Each entry breaks one thing in an otherwise valid field. 0x31 keeps the marker in bit 0, so only
// the prefix is wrong, and the last entry is the encoding of 18000 cut to four of its five bytes.
TEST(Timestamps, BrokenFieldsAreRefused) {
  struct Case {
    ByteVec bytes;
    bool scr;
  } cases[] = {
      {[] { auto b = scr_field(18000); b[0] &= 0x3F; return b; }(), true},  // '00' prefix
      {[] { auto b = scr_field(18000); b[2] &= 0xFB; return b; }(), true},  // middle marker
      {[] { auto b = scr_field(18000); b[5] &= 0xFE; return b; }(), true},  // last marker
      {ByteVec{0x44, 0x00, 0x04}, true},                                     // too short
      {[] { auto b = pts_field(18000); b[0] = 0x31; return b; }(), false},  // '0011' prefix
      {[] { auto b = pts_field(18000); b[2] &= 0xFE; return b; }(), false},
      {ByteVec{0x21, 0x00, 0x01, 0x8C}, false},
  };
  for (const Case& c : cases) {
    if (c.scr)
      EXPECT_FALSE(ps_check::decode_scr(c.bytes, 0).has_value());
    else
      EXPECT_FALSE(ps_check::decode_pts(c.bytes, 0, 0x2).has_value());
  }
}

// Ticks are 1/90000 s: 18000 gives 0.200, and 45 extra ticks are 0.0005 s, a half that must round
// up to 3600.001.
TEST(Timestamps, SecondsHaveThreeDecimals) {
  EXPECT_EQ(ps_check::format_seconds(0), "0.000");
  EXPECT_EQ(ps_check::format_seconds(18000), "0.200");
  EXPECT_EQ(ps_check::format_seconds(90000 * 3600ull + 45), "3600.001");
}

}  // namespace
}  // namespace psc_test
