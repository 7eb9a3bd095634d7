#pragma once
// The pixels of one object as its object data segment codes them: lines of pixel codes, each
// pixel kept as the code it gives a region of each depth (the map tables widen 2- and 4-bit codes,
// wider codes keep their high bits in a shallower region).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "subtitle/dvb_subtitle_syntax.h"

struct dvb_pixel {
  std::array<uint8_t, dvb_subtitle::depth_count> code{};  // by depth_index
};

struct dvb_object {
  std::vector<std::vector<dvb_pixel>> lines;  // top field lines at even rows, bottom at odd ones
};

// Decodes the pixel-data sub-blocks of one field (top_field_data_block or bottom_field_data_block)
// into the rows first_row, first_row + 2, ... of the object. False when a code string runs past
// the block or a sub-block is of an unknown type; what was decoded before stays.
bool decode_field(std::span<const uint8_t> block, int first_row, dvb_object& object);
