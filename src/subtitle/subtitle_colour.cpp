/*
 * Converts a look-up table entry to RGB with opacity, each channel rounded and clamped.
 */
#include "subtitle/subtitle_colour.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kBlackLevel = 16;
constexpr double kChromaZero = 128;
constexpr double kLumaScale = 255.0 / 219.0;
constexpr double kCrToR = 1.596;
constexpr double kCrToG = 0.813;
constexpr double kCbToG = 0.391;
constexpr double kCbToB = 2.018;
constexpr uint8_t kOpaque = 255;

// The clamp is needed because valid inputs can leave the range: Y 235 with Cr 240 gives a red of
// about 434.
uint8_t channel(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }
}  // namespace

rgba colour_from_ycrcbt(uint8_t y, uint8_t cr, uint8_t cb, uint8_t t) {
  if (y == 0) return kTransparent;
  // Stretches studio range to full range: 16 becomes 0, 235 becomes 255.
  const double luma = (y - kBlackLevel) * kLumaScale;
  const double red_diff = cr - kChromaZero;
  const double blue_diff = cb - kChromaZero;
  return rgba{channel(luma + kCrToR * red_diff), channel(luma - kCrToG * red_diff - kCbToG * blue_diff),
              channel(luma + kCbToB * blue_diff), static_cast<uint8_t>(kOpaque - t)};
}
