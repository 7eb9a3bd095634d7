/*
 * Keeps the colours that pixel codes select, in three independent tables of 4, 16 and 256 entries,
 * and changes them from coded entries. The constructor gives every entry a default, so colour()
 * has an answer before any definition arrives. apply_clut_entries() then reads entry after entry,
 * converts its Y, Cr, Cb and T to an rgba and writes it through set(). Entries that are not named
 * keep the colour they had.
 */
#include "subtitle/dvb_clut.h"

#include "subtitle/byte_reader.h"

namespace {
using dvb_subtitle::depth;

constexpr uint8_t kFull = 255;
constexpr uint8_t kHalf = 127;
constexpr uint8_t kOpaque = 255;
constexpr uint8_t kHalfOpaque = 127;
constexpr uint8_t kQuarterOpaque = 63;

// Bits of an entry's code that select red, green and blue.
constexpr int kRedBit = 0x01;
constexpr int kGreenBit = 0x02;
constexpr int kBlueBit = 0x04;
constexpr int kIntensityBit = 0x08;
constexpr int kRedHigh = 0x10;
constexpr int kGreenHigh = 0x20;
constexpr int kBlueHigh = 0x40;
constexpr int kEightBitFamily = 0x88;

uint8_t on(int code, int bit, uint8_t value) { return (code & bit) != 0 ? value : 0; }

rgba primary(int code, uint8_t level, uint8_t alpha) {
  return rgba{on(code, kRedBit, level), on(code, kGreenBit, level), on(code, kBlueBit, level), alpha};
}

// The default 4-bit table: entry 0 transparent, 1-7 full primaries, 8-15 half ones.
rgba default_four_bit(int code) {
  if (code == 0) return kTransparent;
  // Code 9 (binary 1001) has the red and intensity bits and gives red at 127, while code 1 gives
  // red at 255. Code 8 has no colour bit and is opaque black, unlike the transparent entry 0.
  return primary(code, (code & kIntensityBit) != 0 ? kHalf : kFull, kOpaque);
}

// The default 8-bit table: entries below 8 are primaries at 75 % transparency, the others mix two
// bits per channel in four families.
rgba default_eight_bit(int code) {
  if (code == 0) return kTransparent;
  if (code < kIntensityBit) return primary(code, kFull, kQuarterOpaque);
  // The sums stay within 8 bits, so the cast loses nothing: 0 + 85 + 170 and 127 + 43 + 85 both
  // come to 255.
  auto mix = [code](int low, int high, uint8_t low_value, uint8_t high_value, uint8_t base) {
    return static_cast<uint8_t>(base + on(code, low, low_value) + on(code, high, high_value));
  };
  constexpr uint8_t kThird = 85, kTwoThirds = 170, kSixth = 43;
  auto channels = [&](uint8_t low_value, uint8_t high_value, uint8_t base, uint8_t alpha) {
    return rgba{mix(kRedBit, kRedHigh, low_value, high_value, base), mix(kGreenBit, kGreenHigh, low_value, high_value, base),
                mix(kBlueBit, kBlueHigh, low_value, high_value, base), alpha};
  };
  // Bits 0x80 and 0x08 choose the family, and the default case is the one with both set. Code 0x11
  // has both red bits in family 0x00 and gives 85 + 170 = 255; code 0x99 has them in the last
  // family and gives 43 + 85 = 128.
  switch (code & kEightBitFamily) {
    case 0x00: return channels(kThird, kTwoThirds, 0, kOpaque);
    case kIntensityBit: return channels(kThird, kTwoThirds, 0, kHalfOpaque);
    case 0x80: return channels(kSixth, kThird, kHalf, kOpaque);
    default: return channels(kSixth, kThird, 0, kOpaque);
  }
}

// Entry flags and the full-range flag in the byte after CLUT_entry_id.
constexpr uint8_t kEntryIsTwoBit = 0x80;
constexpr uint8_t kEntryIsFourBit = 0x40;
constexpr uint8_t kEntryIsEightBit = 0x20;
constexpr uint8_t kFullRangeFlag = 0x01;
// The reduced form: Y 6 bits, Cr 4, Cb 4, T 2, widened to 8 bits each.
constexpr int kReducedY = 10, kReducedCr = 6, kReducedCb = 2;
constexpr int kWidenY = 2, kWidenChroma = 4, kWidenT = 6;
constexpr uint16_t kSixBits = 0x3F, kFourBits = 0x0F, kTwoBits = 0x03;
}  // namespace

dvb_clut::dvb_clut() {
  two_bit_ = {kTransparent, rgba{kFull, kFull, kFull, kOpaque}, rgba{0, 0, 0, kOpaque}, rgba{kHalf, kHalf, kHalf, kOpaque}};
  for (int code = 0; code < static_cast<int>(four_bit_.size()); ++code) four_bit_[code] = default_four_bit(code);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach the size of
  // 256.
  for (int code = 0; code < static_cast<int>(eight_bit_.size()); ++code) eight_bit_[code] = default_eight_bit(code);
}

rgba dvb_clut::colour(depth d, uint8_t code) const {
  switch (d) {
    // A code too large for the table wraps round, so 5 reads entry 1 here; set() ignores such a
    // code instead.
    case depth::two_bit: return two_bit_[code % two_bit_.size()];
    case depth::four_bit: return four_bit_[code % four_bit_.size()];
    case depth::eight_bit: break;
  }
  return eight_bit_[code];
}

void dvb_clut::set(depth d, uint8_t code, rgba colour) {
  switch (d) {
    // An entry beyond a table's size names no code of that depth.
    case depth::two_bit:
      if (code < two_bit_.size()) two_bit_[code] = colour;
      return;
    case depth::four_bit:
      if (code < four_bit_.size()) four_bit_[code] = colour;
      return;
    case depth::eight_bit: eight_bit_[code] = colour; return;
  }
}

bool apply_clut_entries(std::span<const uint8_t> entries, dvb_clut& clut) {
  byte_reader in(entries);
  while (!in.at_end()) {
    const uint8_t code = in.u8();
    const uint8_t flags = in.u8();
    uint8_t y = 0, cr = 0, cb = 0, t = 0;
    if ((flags & kFullRangeFlag) != 0) {
      y = in.u8();
      cr = in.u8();
      cb = in.u8();
      t = in.u8();
    } else {
      const uint16_t packed = in.u16();
      // The widened values keep zeros in their low bits. For example 0x8220 holds 32, 8, 8 and 0,
      // which become Y 128, Cr 128, Cb 128 and T 0.
      y = static_cast<uint8_t>((packed >> kReducedY & kSixBits) << kWidenY);
      cr = static_cast<uint8_t>((packed >> kReducedCr & kFourBits) << kWidenChroma);
      cb = static_cast<uint8_t>((packed >> kReducedCb & kFourBits) << kWidenChroma);
      t = static_cast<uint8_t>((packed & kTwoBits) << kWidenT);
    }
    // One test covers all the reads of this entry, and it must come before set() so that a
    // truncated entry changes no table.
    if (in.overrun()) return false;
    const rgba colour = colour_from_ycrcbt(y, cr, cb, t);
    // The flags are independent: one entry may set the same colour in several tables, or in none.
    if ((flags & kEntryIsTwoBit) != 0) clut.set(depth::two_bit, code, colour);
    if ((flags & kEntryIsFourBit) != 0) clut.set(depth::four_bit, code, colour);
    if ((flags & kEntryIsEightBit) != 0) clut.set(depth::eight_bit, code, colour);
  }
  return true;
}
