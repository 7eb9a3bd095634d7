/*
 * Builds a sub-picture unit from a display and its start and end. The picture is reduced to four
 * values, its two fields are coded behind an empty header, and the control sequences follow, with
 * offsets and sizes patched in once they are known. Events come in through push, which holds a
 * shown display until its end gives the duration; cut makes a unit of the held display early and
 * keeps holding it. The palette lives as long as the encoder, so its entries are shared by all of
 * its units.
 */
#include "subtitle/subpicture_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "subtitle/four_colour_picture.h"
#include "subtitle/subpicture_rle.h"
#include "subtitle/subpicture_unit.h"

namespace {
namespace command = subpicture::command;
constexpr int kTopField = 0;
constexpr int kBottomField = 1;
constexpr int kMaxContrast = 15;
constexpr int kOpaque = 255;
constexpr double kMaxDelay = 0xFFFF;
constexpr int kNibble = 4;
constexpr int kByte = 8;
constexpr size_t kCommandSize = 1;
// 24 bytes: a header of 4, six command bytes (the end command included) and 14 bytes of
// parameters. It must match what put_start_sequence writes, since the size limit is checked before
// anything of it is written.
constexpr size_t kStartSequenceSize = subpicture::kSequenceHeaderSize + kCommandSize * 6 + command::colour_size +
                                      command::contrast_size + command::display_area_size +
                                      command::pixel_data_addresses_size;
constexpr size_t kStopSequenceSize = subpicture::kSequenceHeaderSize + kCommandSize * 2;

void put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> kByte));
  out.push_back(static_cast<uint8_t>(value));
}
// Overwrites two bytes already in the buffer; it does not grow it.
void patch16(std::vector<uint8_t>& out, size_t at, size_t value) {
  out[at] = static_cast<uint8_t>(value >> kByte);
  out[at + 1] = static_cast<uint8_t>(value);
}
// Four nibbles for pixel values 3, 2, 1, 0 (emphasis 2, emphasis 1, pattern, background).
void put_by_value(std::vector<uint8_t>& out, const std::array<uint8_t, four_colour_picture::kColours>& nibbles) {
  out.push_back(static_cast<uint8_t>(nibbles[3] << kNibble | nibbles[2]));
  out.push_back(static_cast<uint8_t>(nibbles[1] << kNibble | nibbles[0]));
}
// Two 12-bit edges in three bytes.
void put_edges(std::vector<uint8_t>& out, int first, int last) {
  // Edges 0x064 and 0x26B become the bytes 06 42 6B.
  out.push_back(static_cast<uint8_t>(first >> kNibble));
  out.push_back(static_cast<uint8_t>((first & 0xF) << kNibble | last >> kByte));
  out.push_back(static_cast<uint8_t>(last));
}

// Scales 0..255 to 0..15, rounded to the nearest: alpha 128 gives 2047 / 255 = 8, while an alpha
// of 8 or less gives 0.
uint8_t contrast_of(uint8_t alpha) { return static_cast<uint8_t>((alpha * kMaxContrast + kOpaque / 2) / kOpaque); }

// Rounded to whole delay units: 270000 ticks (3 s) give 264. An end before the start gives 0, and
// the longest delay is 65535 units, about 745 s.
size_t delay_of(double duration) {
  return static_cast<size_t>(std::clamp(std::round(duration / subpicture::kDelayTicks), 0.0, kMaxDelay));
}

// The first control sequence: start display, colours, contrast, display area, fields.
void put_start_sequence(std::vector<uint8_t>& out, const four_colour_picture& picture,
                        const std::array<uint8_t, four_colour_picture::kColours>& entries, size_t bottom_field) {
  put16(out, 0);  // delay: at the unit's PTS
  put16(out, 0);  // the next sequence's offset, patched
  out.push_back(command::start_display);
  out.push_back(command::set_colour);
  put_by_value(out, entries);
  out.push_back(command::set_contrast);
  std::array<uint8_t, four_colour_picture::kColours> contrast{};
  // Value 0 and values without a colour keep contrast 0, which makes the background transparent.
  for (int v = 1; v < picture.colours_used; ++v) contrast[v] = contrast_of(picture.colours[v].a);
  put_by_value(out, contrast);
  out.push_back(command::set_display_area);
  put_edges(out, picture.x, picture.x + picture.width - 1);
  put_edges(out, picture.y, picture.y + picture.height - 1);
  out.push_back(command::set_pixel_data_addresses);
  // The top field starts right behind the unit header.
  put16(out, subpicture::kUnitHeaderSize);
  put16(out, bottom_field);
  out.push_back(command::end);
}
}  // namespace

std::optional<subpicture_unit> subpicture_encoder::encode(const composed_display& display, double start, double end) {
  const four_colour_picture picture = reduce_to_four_colours(display);
  if (picture.width == 0) return std::nullopt;
  // The header bytes are zeros until the table offset and the total size are patched in below.
  std::vector<uint8_t> out(subpicture::kUnitHeaderSize);
  encode_field(picture, kTopField, out);
  const size_t bottom_field = out.size();
  encode_field(picture, kBottomField, out);
  const size_t first_sequence = out.size();
  const size_t size = first_sequence + kStartSequenceSize + kStopSequenceSize;
  // Checked before any colour is looked up, so a skipped display takes no palette entries. The
  // limit also keeps every offset within 16 bits.
  if (size > subpicture::kMaxUnitSize) {
    char line[160];
    std::snprintf(line, sizeof line, "sub-picture at PTS %.0f: %zu bytes, more than the %zu a unit may hold: skipped", start,
                  size, subpicture::kMaxUnitSize);
    problem_ = line;
    return std::nullopt;
  }

  patch16(out, 2, first_sequence);
  std::array<uint8_t, four_colour_picture::kColours> entries{};
  for (int v = 1; v < picture.colours_used; ++v) entries[v] = palette_.entry_for(picture.colours[v]);
  put_start_sequence(out, picture, entries, bottom_field);
  const size_t stop_sequence = out.size();
  // The link field follows the 2 bytes of delay at the head of the first sequence.
  patch16(out, first_sequence + 2, stop_sequence);
  put16(out, delay_of(end - start));
  put16(out, stop_sequence);  // the last sequence links to itself
  out.push_back(command::stop_display);
  out.push_back(command::end);
  patch16(out, 0, out.size());
  return subpicture_unit{start, std::move(out)};
}

std::optional<subpicture_unit> subpicture_encoder::push(const display_event& event) {
  if (event.what == display_event::kind::show) {
    // Expects an end between two shows: a second show replaces the held display without making a
    // unit of it.
    shown_ = event;
    return std::nullopt;
  }
  if (!shown_) return std::nullopt;
  const display_event shown = std::move(*shown_);
  // Moving out of the value leaves the optional engaged, so it has to be cleared for the next end
  // to find nothing.
  shown_.reset();
  return encode(shown.display, shown.pts, event.pts);
}

std::optional<double> subpicture_encoder::showing_since() const {
  if (!shown_) return std::nullopt;
  return shown_->pts;
}

std::optional<subpicture_unit> subpicture_encoder::cut(double at) {
  // A cut at or before the start would make a unit of no duration.
  if (!shown_ || at <= shown_->pts) return std::nullopt;
  std::optional<subpicture_unit> unit = encode(shown_->display, shown_->pts, at);
  // Moved on even when no unit came out, so the next one starts exactly where this stretch ended.
  shown_->pts = at;
  return unit;
}
