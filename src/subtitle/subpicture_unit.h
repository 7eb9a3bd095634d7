#pragma once
// The layout of a DVD-Video sub-picture unit: SPU size, the offset of the control sequence table,
// the run-length coded fields, then the control sequences (each a delay in units of 1024/90000 s,
// the offset of the next sequence, commands) of which the last links to itself.
#include <cstddef>
#include <cstdint>

namespace subpicture {
inline constexpr size_t kMaxUnitSize = 53220;  // the largest unit DVD-Video allows
inline constexpr size_t kBufferSize = 53248;   // the decoder's sub-picture buffer (52 KiB)
inline constexpr size_t kUnitHeaderSize = 4;   // SPU size, offset of the control sequence table
inline constexpr size_t kSequenceHeaderSize = 4;  // delay, offset of the next sequence
inline constexpr double kDelayTicks = 1024;    // 90 kHz ticks per delay unit
inline constexpr uint8_t kFirstSubstream = 0x20;  // private stream 1 sub-streams 0x20..0x3F
inline constexpr uint8_t kLastSubstream = 0x3F;

// Commands of a control sequence, and the bytes of parameters each takes.
namespace command {
inline constexpr uint8_t forced_start_display = 0x00;
inline constexpr uint8_t start_display = 0x01;
inline constexpr uint8_t stop_display = 0x02;
inline constexpr uint8_t set_colour = 0x03;
inline constexpr uint8_t set_contrast = 0x04;
inline constexpr uint8_t set_display_area = 0x05;
inline constexpr uint8_t set_pixel_data_addresses = 0x06;
inline constexpr uint8_t change_colour_contrast = 0x07;  // its parameters say their own length
inline constexpr uint8_t end = 0xFF;
inline constexpr int colour_size = 2;
inline constexpr int contrast_size = 2;
inline constexpr int display_area_size = 6;
inline constexpr int pixel_data_addresses_size = 4;
}  // namespace command
}  // namespace subpicture
