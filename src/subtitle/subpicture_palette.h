#pragma once
// The 16 colours a recording's sub-pictures choose from (a DVD title has one such palette). It
// fills as colours appear; once all 16 are taken, a new colour gets the nearest entry.
#include <array>
#include <cstdint>
#include <string>

#include "subtitle/subtitle_colour.h"

class subpicture_palette {
 public:
  static constexpr int kSize = 16;

  // The entry for the colour (its opacity left aside): the same colour, else a new entry, else the
  // nearest one.
  uint8_t entry_for(rgba colour);
  int used() const { return used_; }
  rgba colour(int entry) const { return entries_[entry]; }

  // The palette as dvdauthor reads a file whose name ends in .rgb: 16 lines of six hexadecimal
  // digits (RRGGBB); entries not taken are black.
  std::string rgb_file_text() const;

 private:
  std::array<rgba, kSize> entries_{};
  int used_ = 0;
};

// Writes rgb_file_text() to path; false (errno set) when it cannot.
bool write_palette_file(const subpicture_palette& palette, const std::string& path);
