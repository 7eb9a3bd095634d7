#pragma once
// Colours of subtitles: RGB with an opacity (alpha 0 = transparent, 255 = opaque), and the
// conversion from the Y Cr Cb T entries of a colour look-up table (ITU-R BT.601, studio range).
#include <cstdint>

struct rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  bool operator==(const rgba&) const = default;
};

inline constexpr rgba kTransparent{};

// Y = 0 is a fully transparent entry whatever the rest says; T is transparency (0 = opaque).
rgba colour_from_ycrcbt(uint8_t y, uint8_t cr, uint8_t cb, uint8_t t);
