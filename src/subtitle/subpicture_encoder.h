#pragma once
// Turns displays into DVD sub-picture units: the display reduced to four colours and cropped to
// its drawn area, its colours taken from the recording's palette, and a unit with a control
// sequence that starts it (colour, contrast, display area, pixel data) and one that stops it at
// its end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "subtitle/composed_display.h"
#include "subtitle/subpicture_palette.h"

struct subpicture_unit {
  double pts = 0;  // 90 kHz ticks: when it shows
  std::vector<uint8_t> bytes;
};

class subpicture_encoder {
 public:
  // The display from start to end (90 kHz ticks). None when nothing is drawn, or when even the
  // drawn area makes a unit larger than DVD-Video allows (problem() then says so).
  std::optional<subpicture_unit> encode(const composed_display& display, double start, double end);
  // The decoder's events, one at a time: a unit once a shown display has ended.
  std::optional<subpicture_unit> push(const display_event& event);
  // The start of the display shown whose end has not come yet.
  std::optional<double> showing_since() const;
  // Ends the display shown at `at`, its unit, and shows it on from there: a display whose end
  // cannot be waited for goes as units one after the other.
  std::optional<subpicture_unit> cut(double at);

  const subpicture_palette& palette() const { return palette_; }
  // The last display skipped for its size, as a line to report; empty when none was.
  const std::string& problem() const { return problem_; }

 private:
  subpicture_palette palette_;
  std::optional<display_event> shown_;
  std::string problem_;
};
