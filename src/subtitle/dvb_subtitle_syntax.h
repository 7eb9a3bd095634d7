#pragma once
// The values of DVB subtitle streams (EN 300 743) that the decoder relies on.
#include <cstddef>
#include <cstdint>

namespace dvb_subtitle {
// PES_packet_data_byte: data_identifier, subtitle_stream_id, segments, end_of_PES_data_field_marker.
inline constexpr uint8_t data_identifier = 0x20;
inline constexpr uint8_t subtitle_stream_id = 0x00;
inline constexpr uint8_t sync_byte = 0x0F;
inline constexpr uint8_t end_of_pes_data_marker = 0xFF;
inline constexpr int segment_header_size = 6;  // sync_byte, segment_type, page_id, segment_length

namespace segment {
inline constexpr uint8_t page_composition = 0x10;
inline constexpr uint8_t region_composition = 0x11;
inline constexpr uint8_t clut_definition = 0x12;
inline constexpr uint8_t object_data = 0x13;
inline constexpr uint8_t display_definition = 0x14;
inline constexpr uint8_t end_of_display_set = 0x80;
}  // namespace segment

// page_state of the page composition segment.
inline constexpr uint8_t page_state_mode_change = 2;  // a new epoch: everything before is gone

// region_depth and the depths of CLUT entries: 2-, 4- and 8-bit pixel codes.
enum class depth : uint8_t { two_bit = 1, four_bit = 2, eight_bit = 3 };
inline constexpr int depth_count = 3;
inline int depth_index(depth d) { return static_cast<int>(d) - 1; }
inline int entries_of(depth d) { return 1 << (2 << depth_index(d)); }  // 4, 16, 256

// object_coding_method: only pixels are drawn; character strings need a font the stream names.
inline constexpr uint8_t coding_of_pixels = 0;

// data_type of a pixel-data sub-block.
namespace pixel_block {
inline constexpr uint8_t two_bit_string = 0x10;
inline constexpr uint8_t four_bit_string = 0x11;
inline constexpr uint8_t eight_bit_string = 0x12;
inline constexpr uint8_t map_2_to_4 = 0x20;
inline constexpr uint8_t map_2_to_8 = 0x21;
inline constexpr uint8_t map_4_to_8 = 0x22;
inline constexpr uint8_t end_of_line = 0xF0;
}  // namespace pixel_block

// The display when no display definition segment says otherwise, and the largest one accepted
// (a high-definition service); region and object sizes beyond it are malformed.
inline constexpr int default_display_width = 720;
inline constexpr int default_display_height = 576;
inline constexpr int max_display_width = 1920;
inline constexpr int max_display_height = 1080;
// Bounds on what one display set may ask for, so that composing it costs no more than a few
// full pages: regions on a page, objects placed in a region.
inline constexpr int max_regions_on_page = 16;
inline constexpr int max_objects_in_region = 64;
// What an epoch may hold at once, regions and objects each, in pixels: four of the largest
// displays. A stream that defines more (regions and objects last until a mode change) is
// malformed, rather than a decoder's memory without bound.
inline constexpr size_t max_epoch_pixels = size_t{4} * max_display_width * max_display_height;
}  // namespace dvb_subtitle
