/*
 * Parses the body of each segment type and applies it to the epoch or the display. Order matters:
 * a page composition can empty the epoch, so it has to precede the regions, CLUTs and objects of
 * its set, and a region is checked against the display size in force when it arrives. Pages,
 * objects and display definitions are built aside and stored once complete, while regions and
 * CLUTs are changed in place as their entries are read. Regions and objects each have their own
 * total of max_epoch_pixels.
 */
#include "subtitle/dvb_segments.h"

#include <algorithm>

#include "subtitle/byte_reader.h"

namespace {
using dvb_subtitle::depth;

constexpr int kPageStateShift = 2;
constexpr uint8_t kTwoBits = 0x03;
constexpr int kPageRegionEntrySize = 6;  // region_id, reserved, horizontal and vertical address

// region_composition_segment
constexpr uint8_t kFillFlag = 0x08;
constexpr int kDepthShift = 2;
constexpr uint8_t kThreeBits = 0x07;
constexpr int kFourBitCodeShift = 4;
constexpr int kTwoBitCodeShift = 2;
constexpr uint8_t kFourBits = 0x0F;
constexpr int kObjectTypeShift = 14;
constexpr uint16_t kTwelveBits = 0x0FFF;
constexpr int kObjectTypeBitmap = 0;  // basic objects of pixels; the others are characters
constexpr int kCharacterColoursSize = 2;  // foreground and background pixel codes

// object_data_segment
constexpr int kCodingMethodShift = 2;
constexpr int kTopFieldFirstRow = 0;
constexpr int kBottomFieldFirstRow = 1;

// display_definition_segment
constexpr uint8_t kDisplayWindowFlag = 0x08;

// The pixels the epoch holds in its regions, or in its objects, besides the one with this id.
template <typename Map, typename Pixels>
size_t pixels_besides(const Map& items, typename Map::key_type id, Pixels pixels_of) {
  size_t total = 0;
  for (const auto& [key, item] : items) total += key == id ? 0 : pixels_of(item);
  return total;
}
size_t region_pixels(const dvb_region& region) { return region.codes.size(); }
size_t object_pixels(const dvb_object& object) {
  size_t total = 0;
  for (const std::vector<dvb_pixel>& line : object.lines) total += line.size();
  return total;
}

bool valid_depth(uint8_t value) { return value >= static_cast<uint8_t>(depth::two_bit) && value <= static_cast<uint8_t>(depth::eight_bit); }

bool fits(int x, int y, int width, int height, int room_width, int room_height) {
  // An empty area does not fit. The sums cannot overflow an int, since the sizes come from 16-bit
  // fields.
  return width > 0 && height > 0 && x >= 0 && y >= 0 && x + width <= room_width && y + height <= room_height;
}

// The background code of a region at its depth, from region_8-bit, 4-bit and 2-bit_pixel_code.
uint8_t background_code(depth d, uint8_t eight_bit, uint8_t four_and_two) {
  switch (d) {
    // The shift binds tighter than the mask. In 0xE4 the 4-bit code is 14, from the high half, and
    // the 2-bit code is 1, from bits 3 and 2.
    case depth::two_bit: return static_cast<uint8_t>(four_and_two >> kTwoBitCodeShift & kTwoBits);
    case depth::four_bit: return static_cast<uint8_t>(four_and_two >> kFourBitCodeShift & kFourBits);
    case depth::eight_bit: break;
  }
  return eight_bit;
}
}  // namespace

bool apply_page_composition(std::span<const uint8_t> body, dvb_epoch& epoch) {
  byte_reader in(body);
  const uint8_t time_out = in.u8();
  const uint8_t version_and_state = in.u8();
  // Whole entries are guaranteed here, so the loop below needs no overrun test. The check also has
  // to precede the mode change, or a truncated segment would empty the epoch.
  if (in.overrun() || in.remaining() % kPageRegionEntrySize != 0) return false;
  // The display definition is not part of the epoch and survives this.
  if ((version_and_state >> kPageStateShift & kTwoBits) == dvb_subtitle::page_state_mode_change) epoch = dvb_epoch{};
  dvb_page page;
  page.time_out_seconds = time_out;
  while (!in.at_end()) {
    dvb_page::placed_region region;
    region.id = in.u8();
    in.skip(1);
    region.x = in.u16();
    region.y = in.u16();
    const bool listed = std::any_of(page.regions.begin(), page.regions.end(), [&](const auto& r) { return r.id == region.id; });
    // A region listed twice, or one more than the limit, makes the segment malformed; epoch.page
    // is then not replaced by the partial list.
    if (listed || static_cast<int>(page.regions.size()) == dvb_subtitle::max_regions_on_page) return false;
    page.regions.push_back(region);
  }
  epoch.page = std::move(page);
  return true;
}

bool apply_region_composition(std::span<const uint8_t> body, const dvb_display& display, dvb_epoch& epoch) {
  byte_reader in(body);
  const uint8_t id = in.u8();
  const uint8_t version_and_fill = in.u8();
  const int width = in.u16();
  const int height = in.u16();
  const uint8_t compatibility_and_depth = in.u8();
  const uint8_t clut_id = in.u8();
  const uint8_t eight_bit_code = in.u8();
  const uint8_t four_and_two_bit_codes = in.u8();
  const uint8_t depth_value = compatibility_and_depth >> kDepthShift & kThreeBits;
  if (in.overrun() || !valid_depth(depth_value) || !fits(0, 0, width, height, display.width, display.height)) return false;
  // The limit is tested before the region is created or its pixels are allocated.
  if (pixels_besides(epoch.regions, id, region_pixels) + static_cast<size_t>(width) * height > dvb_subtitle::max_epoch_pixels) return false;

  dvb_region& region = epoch.regions[id];
  const depth d = static_cast<depth>(depth_value);
  // A region seen for the first time has width 0 while the new width is at least 1, so it always
  // counts as resized and gets its codes allocated.
  const bool resized = region.width != width || region.height != height || region.depth != d;
  region.width = width;
  region.height = height;
  region.depth = d;
  region.clut_id = clut_id;
  // With the same size and depth and no fill flag, the pixels drawn earlier stay and new objects
  // are drawn over them.
  if (resized || (version_and_fill & kFillFlag) != 0) {
    region.codes.assign(static_cast<size_t>(width) * height, background_code(d, eight_bit_code, four_and_two_bit_codes));
  }
  region.objects.clear();
  while (!in.at_end()) {
    dvb_region::placed_object object;
    object.id = in.u16();
    const uint16_t type_and_x = in.u16();
    // The top two bits are the object type and the low twelve the position: 0x4064 is type 1 at x
    // 100. The position is not checked against the region, because drawing clips it.
    object.x = type_and_x & kTwelveBits;
    object.y = in.u16() & kTwelveBits;
    // The colours of a character object must be stepped over, or the next object would be read
    // from the wrong place.
    if ((type_and_x >> kObjectTypeShift) != kObjectTypeBitmap) in.skip(kCharacterColoursSize);
    if (in.overrun() || static_cast<int>(region.objects.size()) == dvb_subtitle::max_objects_in_region) return false;
    region.objects.push_back(object);
  }
  return true;
}

bool apply_clut_definition(std::span<const uint8_t> body, dvb_epoch& epoch) {
  byte_reader in(body);
  const uint8_t id = in.u8();
  in.skip(1);  // CLUT_version_number, reserved
  if (in.overrun()) return false;
  // A CLUT seen for the first time starts from the default tables, and a known one keeps the
  // entries that are not named. The overrun test above keeps a truncated header from creating one.
  return apply_clut_entries(in.rest(), epoch.cluts[id]);
}

bool apply_object_data(std::span<const uint8_t> body, dvb_epoch& epoch) {
  byte_reader in(body);
  const uint16_t id = in.u16();
  const uint8_t version_and_coding = in.u8();
  if (in.overrun()) return false;
  // Another coding method is not a fault: the segment is passed over and an object already stored
  // under this id stays.
  if ((version_and_coding >> kCodingMethodShift & kTwoBits) != dvb_subtitle::coding_of_pixels) return true;
  const uint16_t top_length = in.u16();
  const uint16_t bottom_length = in.u16();
  const byte_reader top = in.sub(top_length);
  const byte_reader bottom = in.sub(bottom_length);
  if (in.overrun()) return false;
  // The object is decoded aside, so a fault in either field leaves the stored object with this id
  // as it was. The top field fills rows 0, 2, 4 and the bottom field rows 1, 3, 5.
  dvb_object object;
  if (!decode_field(top.rest(), kTopFieldFirstRow, object)) return false;
  // An object without a bottom field repeats its top field's lines there.
  if (!decode_field(bottom_length == 0 ? top.rest() : bottom.rest(), kBottomFieldFirstRow, object)) return false;
  // The object's size is known only after its runs are expanded, so the limit is tested here.
  if (pixels_besides(epoch.objects, id, object_pixels) + object_pixels(object) > dvb_subtitle::max_epoch_pixels) return false;
  epoch.objects[id] = std::move(object);
  return true;
}

bool apply_display_definition(std::span<const uint8_t> body, dvb_display& display) {
  byte_reader in(body);
  const uint8_t version_and_flag = in.u8();
  // The fields hold the size less one: 719 and 575 mean 720 by 576.
  const int width = in.u16() + 1;
  const int height = in.u16() + 1;
  // The window starts at 0, 0, so a definition without a window cancels an earlier one.
  dvb_display shown;
  shown.width = width;
  shown.height = height;
  if ((version_and_flag & kDisplayWindowFlag) != 0) {
    shown.window_x = in.u16();
    const int right = in.u16();
    shown.window_y = in.u16();
    const int bottom = in.u16();
    // Right and bottom are the last positions inside the window, so they must be below the width
    // and height. They are only checked; the window's origin alone is kept.
    if (right < shown.window_x || bottom < shown.window_y || right >= width || bottom >= height) return false;
  }
  // This overrun test covers the window fields too, and nothing reaches the caller's display
  // before it.
  if (in.overrun() || width > dvb_subtitle::max_display_width || height > dvb_subtitle::max_display_height) return false;
  display = shown;
  return true;
}
