#include "subtitle/dvb_object.h"

#include <cstddef>

#include "subtitle/bit_reader.h"
#include "subtitle/byte_reader.h"

namespace {
namespace block = dvb_subtitle::pixel_block;
using dvb_subtitle::depth;
using dvb_subtitle::depth_index;

constexpr int kFieldStep = 2;  // a field holds every other row
constexpr size_t kMap2To4Size = 2, kMap2To8Size = 4, kMap4To8Size = 16;
constexpr int kTwoBitShift = 6, kFourBitShift = 4;  // 8-bit code to a shallower region
constexpr int kFourToTwoBitShift = 2;
constexpr size_t kBitsPerByte = 8;

// The map tables in force while a field is decoded; each object data segment starts with the
// defaults.
struct map_tables {
  std::array<uint8_t, 4> two_to_four{0x0, 0x7, 0x8, 0xF};
  std::array<uint8_t, 4> two_to_eight{0x00, 0x77, 0x88, 0xFF};
  std::array<uint8_t, 16> four_to_eight{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
};

dvb_pixel pixel_of(depth coded, uint32_t code, const map_tables& maps) {
  dvb_pixel p;
  auto set = [&p](depth d, uint32_t value) { p.code[depth_index(d)] = static_cast<uint8_t>(value); };
  switch (coded) {
    case depth::two_bit:
      set(depth::two_bit, code);
      set(depth::four_bit, maps.two_to_four[code]);
      set(depth::eight_bit, maps.two_to_eight[code]);
      break;
    case depth::four_bit:
      set(depth::two_bit, code >> kFourToTwoBitShift);
      set(depth::four_bit, code);
      set(depth::eight_bit, maps.four_to_eight[code]);
      break;
    case depth::eight_bit:
      set(depth::two_bit, code >> kTwoBitShift);
      set(depth::four_bit, code >> kFourBitShift);
      set(depth::eight_bit, code);
      break;
  }
  return p;
}

// One run of pixels: how many, of which code; zero pixels ends the code string.
struct run {
  int pixels = 0;
  uint32_t code = 0;
};

// 2-bit/pixel_code_string: a non-zero code, or after '00' the switches of the run-length forms.
run two_bit_run(bit_reader& in) {
  const uint32_t code = in.bits(2);
  if (code != 0) return {1, code};
  if (in.bits(1) == 1) {
    const int length = static_cast<int>(in.bits(3)) + 3;  // run_length_3-10
    return {length, in.bits(2)};
  }
  if (in.bits(1) == 1) return {1, 0};
  switch (in.bits(2)) {
    case 0: return {0, 0};  // end of string
    case 1: return {2, 0};
    case 2: {
      const int length = static_cast<int>(in.bits(4)) + 12;  // run_length_12-27
      return {length, in.bits(2)};
    }
    default: {
      const int length = static_cast<int>(in.bits(8)) + 29;  // run_length_29-284
      return {length, in.bits(2)};
    }
  }
}

// 4-bit/pixel_code_string.
run four_bit_run(bit_reader& in) {
  const uint32_t code = in.bits(4);
  if (code != 0) return {1, code};
  if (in.bits(1) == 0) {
    const int length = static_cast<int>(in.bits(3));  // run_length_3-9, or 0 for the end
    return {length == 0 ? 0 : length + 2, 0};
  }
  if (in.bits(1) == 0) {
    const int length = static_cast<int>(in.bits(2)) + 4;  // run_length_4-7
    return {length, in.bits(4)};
  }
  switch (in.bits(2)) {
    case 0: return {1, 0};
    case 1: return {2, 0};
    case 2: {
      const int length = static_cast<int>(in.bits(4)) + 9;  // run_length_9-24
      return {length, in.bits(4)};
    }
    default: {
      const int length = static_cast<int>(in.bits(8)) + 25;  // run_length_25-280
      return {length, in.bits(4)};
    }
  }
}

// 8-bit/pixel_code_string.
run eight_bit_run(bit_reader& in) {
  const uint32_t code = in.bits(8);
  if (code != 0) return {1, code};
  const bool coloured = in.bits(1) == 1;
  const int length = static_cast<int>(in.bits(7));
  if (!coloured) return {length, 0};  // run_length_1-127 of code 0; 0 ends the string
  return {length, in.bits(8)};        // run_length_3-127
}

run next_run(depth coded, bit_reader& in) {
  switch (coded) {
    case depth::two_bit: return two_bit_run(in);
    case depth::four_bit: return four_bit_run(in);
    case depth::eight_bit: break;
  }
  return eight_bit_run(in);
}

// The row a field's line goes to; a row beyond the largest display ends the object (its lines
// would be drawn nowhere).
std::vector<dvb_pixel>* row_of(dvb_object& object, int row) {
  if (row >= dvb_subtitle::max_display_height) return nullptr;
  if (object.lines.size() <= static_cast<size_t>(row)) object.lines.resize(row + 1);
  return &object.lines[row];
}

// One code string appended to the line; the bytes it took. 0 when it ran past the block.
size_t decode_string(std::span<const uint8_t> bytes, depth coded, const map_tables& maps, std::vector<dvb_pixel>* line) {
  bit_reader in(bytes);
  for (;;) {
    const run r = next_run(coded, in);
    if (in.overrun()) return 0;
    if (r.pixels == 0) break;
    if (line == nullptr) continue;
    const size_t room = dvb_subtitle::max_display_width - line->size();
    line->insert(line->end(), std::min(static_cast<size_t>(r.pixels), room), pixel_of(coded, r.code, maps));
  }
  in.align();
  return in.bytes_used();
}

template <size_t N>
bool read_map(byte_reader& in, size_t bytes, std::array<uint8_t, N>& map) {
  const byte_reader table = in.sub(bytes);
  if (in.overrun()) return false;
  bit_reader bits(table.rest());
  const int width = static_cast<int>(bytes * kBitsPerByte / N);  // bits per entry
  for (uint8_t& entry : map) entry = static_cast<uint8_t>(bits.bits(width));
  return true;
}
}  // namespace

bool decode_field(std::span<const uint8_t> block_bytes, int first_row, dvb_object& object) {
  byte_reader in(block_bytes);
  map_tables maps;
  int row = first_row;
  while (!in.at_end()) {
    const uint8_t type = in.u8();
    switch (type) {
      case block::two_bit_string:
      case block::four_bit_string:
      case block::eight_bit_string: {
        const depth coded = type == block::two_bit_string    ? depth::two_bit
                            : type == block::four_bit_string ? depth::four_bit
                                                             : depth::eight_bit;
        const size_t used = decode_string(in.rest(), coded, maps, row_of(object, row));
        if (used == 0) return false;
        in.skip(used);
        break;
      }
      case block::map_2_to_4:
        if (!read_map(in, kMap2To4Size, maps.two_to_four)) return false;
        break;
      case block::map_2_to_8:
        if (!read_map(in, kMap2To8Size, maps.two_to_eight)) return false;
        break;
      case block::map_4_to_8:
        if (!read_map(in, kMap4To8Size, maps.four_to_eight)) return false;
        break;
      case block::end_of_line:
        row += kFieldStep;
        break;
      default:
        return false;
    }
  }
  return true;
}
