/*
 * Builds DVB subtitle test input from the inside out: the body builders hand their bytes to
 * segment, which puts the header in front, and subtitle_pes joins finished segments into one
 * packet. Segment and packet lengths are taken from the bytes collected, so a body must be
 * complete before it is wrapped. No state is kept between calls.
 */
#include "subtitle_builders.h"

#include <cstddef>
#include <cstdint>

namespace qtest {
namespace {
// High byte first; the casts keep the low 16 bits, so 720 becomes 0x02 0xD0.
void put16(bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
}  // namespace

bytes segment(uint8_t type, const bytes& body, uint16_t page) {
  bytes out{0x0F, type};
  put16(out, page);
  put16(out, static_cast<int>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bytes page_composition(uint8_t time_out, uint8_t state, bool with_region, int x, int y) {
  bytes body{time_out, static_cast<uint8_t>(state << 2)};
  if (with_region) {
    body.push_back(0);     // region_id
    body.push_back(0xFF);  // reserved
    put16(body, x);
    put16(body, y);
  }
  return segment(0x10, body);
}

bytes region_composition(int width, int height, uint8_t id) {
  bytes body{id, 0x08};  // fill flag
  put16(body, width);
  put16(body, height);
  body.push_back(0x01 << 2);  // depth 2-bit
  body.push_back(0x01);       // CLUT 1
  body.push_back(0x00);       // 8-bit background code
  body.push_back(0x00);       // 4- and 2-bit background codes
  put16(body, 1);             // object 1, basic bitmap, at (0, 0)
  put16(body, 0);
  put16(body, 0);
  return segment(0x11, body);
}

bytes clut_definition(uint8_t entry, uint8_t y, uint8_t cr, uint8_t cb, uint8_t t) {
  // 0x80 marks an entry for 2-bit codes and 0x01 full range, which gives Y, Cr, Cb and T a whole
  // byte each.
  return segment(0x12, bytes{0x01, 0x00, entry, 0x80 | 0x01, y, cr, cb, t});
}

bytes object_data(const bytes& top_field) {
  bytes body;
  put16(body, 1);
  body.push_back(0x00);  // version 0, pixels
  put16(body, static_cast<int>(top_field.size()));
  put16(body, 0);
  body.insert(body.end(), top_field.begin(), top_field.end());
  return segment(0x13, body);
}

bytes end_of_display_set() { return segment(0x80, bytes{}); }

bytes subtitle_pes(double pts, const std::vector<bytes>& segments) {
  const auto ticks = static_cast<uint64_t>(pts);
  bytes out{0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x81, 0x80, 0x05,
            static_cast<uint8_t>(0x21 | (ticks >> 29 & 0x0E)), static_cast<uint8_t>(ticks >> 22),
            static_cast<uint8_t>(ticks >> 14 | 0x01), static_cast<uint8_t>(ticks >> 7),
            static_cast<uint8_t>(ticks << 1 | 0x01), 0x20, 0x00};
  for (const bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.push_back(0xFF);
  // The length field counts only what follows it, hence 6 less. A lone end_of_display_set gives 16
  // + 6 + 1 - 6 = 17.
  const size_t length = out.size() - 6;
  out[4] = static_cast<uint8_t>(length >> 8);
  out[5] = static_cast<uint8_t>(length);
  return out;
}
}  // namespace qtest
