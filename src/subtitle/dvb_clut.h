#pragma once
// A colour look-up table of DVB subtitles: its entries for 2-, 4- and 8-bit pixel codes, filled
// with the default tables of EN 300 743 until a CLUT definition segment changes them.
#include <array>
#include <cstdint>
#include <span>

#include "subtitle/dvb_subtitle_syntax.h"
#include "subtitle/subtitle_colour.h"

class dvb_clut {
 public:
  dvb_clut();

  rgba colour(dvb_subtitle::depth d, uint8_t code) const;
  void set(dvb_subtitle::depth d, uint8_t code, rgba colour);

 private:
  std::array<rgba, 4> two_bit_;
  std::array<rgba, 16> four_bit_;
  std::array<rgba, 256> eight_bit_;
};

// The body of a CLUT definition segment (after its CLUT_id and version) into the table: each entry
// names the depths it is for, Y Cr Cb T in 8 bits each with full_range_flag, else 6, 4, 4, 2 bits.
// False when an entry runs past the bytes there (the entries before it are set).
bool apply_clut_entries(std::span<const uint8_t> entries, dvb_clut& clut);
