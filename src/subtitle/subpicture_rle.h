#pragma once
// The run-length coding of a DVD sub-picture field: each line of 2-bit pixel values as runs of
// 4, 8, 12 or 16 bits (a run to the end of the line in 16 bits with a length of 0), every line
// ending on a byte boundary.
#include <cstdint>
#include <vector>

#include "subtitle/four_colour_picture.h"

// The rows first_row, first_row + 2, ... (a field) of the picture, appended to out.
void encode_field(const four_colour_picture& picture, int first_row, std::vector<uint8_t>& out);
