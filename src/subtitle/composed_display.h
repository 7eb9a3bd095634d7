#pragma once
// What a subtitle decoder shows: a rectangle of the display in RGBA, transparent where nothing is
// drawn, and the events that start and end showing it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/subtitle_colour.h"

struct composed_display {
  int x = 0;  // of the rectangle's top left pixel on the display
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<rgba> pixels;  // width * height, row by row

  const rgba& at(int column, int row) const { return pixels[static_cast<size_t>(row) * width + column]; }
  bool operator==(const composed_display&) const = default;
};

struct display_event {
  enum class kind { show, end };
  kind what = kind::show;
  double pts = 0;            // 90 kHz ticks
  composed_display display;  // for kind::show
};
