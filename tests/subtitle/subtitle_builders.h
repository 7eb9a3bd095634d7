#pragma once
// DVB subtitle PES packets built byte by byte for the tests, segment by segment as EN 300 743
// lays them out; nothing here uses the decoder.
#include <cstdint>
#include <vector>

namespace qtest {
using bytes = std::vector<uint8_t>;

inline constexpr uint16_t kPage = 1;

// sync_byte, segment_type, page_id, segment_length and the body.
bytes segment(uint8_t type, const bytes& body, uint16_t page = kPage);
// page_time_out, page_state (2 = mode change) and one region at (x, y), or none.
bytes page_composition(uint8_t time_out, uint8_t state, bool with_region, int x = 0, int y = 0);
// A region (0 unless given) of width x height at 2-bit depth with CLUT 1, filled with code 0,
// object 1 at (0, 0).
bytes region_composition(int width, int height, uint8_t id = 0);
// CLUT 1: one full-range entry for 2-bit codes.
bytes clut_definition(uint8_t entry, uint8_t y, uint8_t cr, uint8_t cb, uint8_t t);
// Object 1, pixels coded: the top field's sub-blocks, no bottom field (it repeats the top).
bytes object_data(const bytes& top_field);
bytes end_of_display_set();
// A PES packet of private stream 1 with the PTS, data_identifier, subtitle_stream_id, the
// segments and the end marker.
bytes subtitle_pes(double pts, const std::vector<bytes>& segments);
}  // namespace qtest
