#pragma once
// A composed display reduced to what a DVD sub-picture can show: pixel values 0 to 3, 0 the
// transparent background, 1 to 3 its three most frequent drawn colours (each drawn pixel takes the
// nearest of them, opacity included), cropped to the drawn area.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/composed_display.h"

struct four_colour_picture {
  static constexpr int kColours = 4;
  int x = 0;
  int y = 0;
  int width = 0;  // 0 when nothing is drawn
  int height = 0;
  std::vector<uint8_t> pixels;            // width * height values 0 to 3, row by row
  std::array<rgba, kColours> colours{};  // by value; [0] transparent
  int colours_used = 1;                   // the background and those of the drawn pixels

  uint8_t at(int column, int row) const { return pixels[static_cast<size_t>(row) * width + column]; }
};

four_colour_picture reduce_to_four_colours(const composed_display& display);
