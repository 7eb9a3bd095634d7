/*
 * Hands out palette entries in order of first use and writes them as text. An entry never changes
 * once taken, so indices already written into units stay valid; the text is complete only after
 * the last colour was looked up.
 */
#include "subtitle/subpicture_palette.h"

#include <cstdio>
#include <limits>

namespace {
int distance(rgba a, rgba b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}
bool same_colour(rgba a, rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
constexpr uint8_t kOpaque = 255;
}  // namespace

uint8_t subpicture_palette::entry_for(rgba colour) {
  // Only taken entries are compared: the others are zeros and would pass for black.
  for (int i = 0; i < used_; ++i) {
    if (same_colour(entries_[i], colour)) return static_cast<uint8_t>(i);
  }
  if (used_ < kSize) {
    entries_[used_] = rgba{colour.r, colour.g, colour.b, kOpaque};
    return static_cast<uint8_t>(used_++);
  }
  int best = 0, best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < kSize; ++i) {
    const int d = distance(entries_[i], colour);
    if (d < best_distance) best = i, best_distance = d;
  }
  return static_cast<uint8_t>(best);
}

std::string subpicture_palette::rgb_file_text() const {
  std::string text;
  for (const rgba& c : entries_) {
    // Six digits, the newline and the terminating null.
    char line[8];
    std::snprintf(line, sizeof line, "%02x%02x%02x\n", c.r, c.g, c.b);
    text += line;
  }
  return text;
}

bool write_palette_file(const subpicture_palette& palette, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const std::string text = palette.rgb_file_text();
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closes first, so the file is closed after a short write too, and a failure to flush is
  // noticed.
  return std::fclose(f) == 0 && written;
}
