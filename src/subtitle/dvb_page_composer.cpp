/*
 * Turns the page's regions into one rectangle of coloured pixels in two passes over the region
 * list. The first pass finds the bounds of the regions that exist, cut at the display's right and
 * bottom edges. The second draws each region's objects into its pixel codes, then looks the codes
 * up in the region's CLUT. Regions are copied without blending, so where they overlap the one
 * listed later wins, even with transparent pixels.
 */
#include "subtitle/dvb_page_composer.h"

#include <algorithm>
#include <climits>

namespace {
// The objects' pixels into the region's codes, clipped to the region.
void draw_objects(dvb_region& region, const dvb_epoch& epoch) {
  const int index = dvb_subtitle::depth_index(region.depth);
  for (const dvb_region::placed_object& placed : region.objects) {
    const auto found = epoch.objects.find(placed.id);
    if (found == epoch.objects.end()) continue;
    const std::vector<std::vector<dvb_pixel>>& lines = found->second.lines;
    // This goes negative when the object starts below the region, and the loop then does not run.
    // Columns are clipped per line because lines may differ in length: at x 700 in a region 720
    // wide, a line of 50 pixels keeps 20.
    const int rows = std::min(static_cast<int>(lines.size()), region.height - placed.y);
    for (int row = 0; row < rows; ++row) {
      const std::vector<dvb_pixel>& line = lines[row];
      const int columns = std::min(static_cast<int>(line.size()), region.width - placed.x);
      if (columns <= 0) continue;
      uint8_t* out = region.codes.data() + static_cast<size_t>(placed.y + row) * region.width + placed.x;
      for (int column = 0; column < columns; ++column) out[column] = line[column].code[index];
    }
  }
}

struct box {
  // The inverted start lets the first region set all four sides and leaves the box empty if there
  // is none. It also stays empty for a lone region at x 800 on a display 720 wide, whose right
  // side is cut to 720.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // right and bottom exclusive
  bool empty() const { return left >= right || top >= bottom; }
};
}  // namespace

composed_display compose_page(dvb_epoch& epoch, const dvb_display& display) {
  box bounds;
  for (const dvb_page::placed_region& placed : epoch.page.regions) {
    const auto found = epoch.regions.find(placed.id);
    if (found == epoch.regions.end()) continue;
    const int x = display.window_x + placed.x, y = display.window_y + placed.y;
    bounds.left = std::min(bounds.left, x);
    bounds.top = std::min(bounds.top, y);
    bounds.right = std::max(bounds.right, std::min(x + found->second.width, display.width));
    bounds.bottom = std::max(bounds.bottom, std::min(y + found->second.height, display.height));
  }
  composed_display out;
  if (bounds.empty()) return out;
  out.x = bounds.left;
  out.y = bounds.top;
  out.width = bounds.right - bounds.left;
  out.height = bounds.bottom - bounds.top;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, kTransparent);

  static const dvb_clut kDefaultClut;
  for (const dvb_page::placed_region& placed : epoch.page.regions) {
    const auto found = epoch.regions.find(placed.id);
    if (found == epoch.regions.end()) continue;
    dvb_region& region = found->second;
    // The drawn codes stay in the epoch's region, so a later composition starts from them unless
    // the region is filled again.
    draw_objects(region, epoch);
    const auto clut_found = epoch.cluts.find(region.clut_id);
    const dvb_clut& clut = clut_found == epoch.cluts.end() ? kDefaultClut : clut_found->second;
    const int x = display.window_x + placed.x - out.x, y = display.window_y + placed.y - out.y;
    const int rows = std::min(region.height, out.height - y);
    const int columns = std::min(region.width, out.width - x);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        out.pixels[static_cast<size_t>(y + row) * out.width + x + column] =
            clut.colour(region.depth, region.codes[static_cast<size_t>(row) * region.width + column]);
      }
    }
  }
  return out;
}
