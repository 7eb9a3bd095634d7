/*
 * Cuts a composed display down to a few drawn colours over a transparent background. The drawn
 * area is found first, and an empty one ends the work; then the colours are ranked by count, the
 * leading ones become values 1 to 3, and each pixel of the area is mapped to the closest of them.
 * A pixel with alpha 0 counts as not drawn in all three passes.
 */
#include "subtitle/four_colour_picture.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {
// Red is widened before the shift: as a promoted int, a value of 128 or more would run into the
// sign bit.
uint32_t key_of(rgba c) { return static_cast<uint32_t>(c.r) << 24 | c.g << 16 | c.b << 8 | c.a; }
rgba colour_of(uint32_t key) {
  return rgba{static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
              static_cast<uint8_t>(key)};
}
int distance(rgba a, rgba b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
  return r * r + g * g + bl * bl + al * al;
}

struct area {
  // Starts inside out, so the first drawn pixel sets all four edges; right stays -1 when nothing
  // is drawn.
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;  // inclusive
};

area drawn_area(const composed_display& d) {
  area a;
  for (int row = 0; row < d.height; ++row) {
    for (int column = 0; column < d.width; ++column) {
      if (d.at(column, row).a == 0) continue;
      a.left = std::min(a.left, column);
      a.right = std::max(a.right, column);
      a.top = std::min(a.top, row);
      a.bottom = std::max(a.bottom, row);
    }
  }
  return a;
}

// The drawn colours by how often they occur, most frequent first (ties by value, so that the
// choice does not depend on the order of a hash table).
std::vector<std::pair<int, uint32_t>> by_frequency(const composed_display& d) {
  std::unordered_map<uint32_t, int> counts;
  for (const rgba& p : d.pixels) {
    if (p.a != 0) ++counts[key_of(p)];
  }
  std::vector<std::pair<int, uint32_t>> ranked;
  ranked.reserve(counts.size());
  for (const auto& [key, count] : counts) ranked.emplace_back(count, key);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  return ranked;
}
}  // namespace

four_colour_picture reduce_to_four_colours(const composed_display& display) {
  four_colour_picture out;
  const area a = drawn_area(display);
  if (a.right < 0) return out;
  const std::vector<std::pair<int, uint32_t>> ranked = by_frequency(display);
  // At least 1 here, because an empty area has already returned.
  const int chosen = std::min(static_cast<int>(ranked.size()), four_colour_picture::kColours - 1);
  for (int i = 0; i < chosen; ++i) out.colours[i + 1] = colour_of(ranked[i].second);
  out.colours_used = chosen + 1;

  out.x = display.x + a.left;
  out.y = display.y + a.top;
  out.width = a.right - a.left + 1;
  out.height = a.bottom - a.top + 1;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  std::unordered_map<uint32_t, uint8_t> nearest;  // each colour looked up once
  for (int row = 0; row < out.height; ++row) {
    for (int column = 0; column < out.width; ++column) {
      const rgba p = display.at(a.left + column, a.top + row);
      uint8_t value = 0;
      if (p.a != 0) {
        // Starts from value 1 and moves only to a strictly closer colour, so a tie goes to the
        // more frequent one. A chosen colour finds itself at distance 0.
        const auto [it, inserted] = nearest.try_emplace(key_of(p), 1);
        if (inserted) {
          for (int v = 2; v <= chosen; ++v) {
            if (distance(p, out.colours[v]) < distance(p, out.colours[it->second])) it->second = static_cast<uint8_t>(v);
          }
        }
        value = it->second;
      }
      out.pixels[static_cast<size_t>(row) * out.width + column] = value;
    }
  }
  return out;
}
