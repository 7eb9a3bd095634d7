#include "app/dvd_chapters.h"

namespace {
constexpr double kSecondsPerMinute = 60;
}  // namespace

std::vector<double> dvd_chapter_times(const std::vector<double>& gop_starts, int chapter_minutes) {
  std::vector<double> chapters;
  if (gop_starts.empty()) return chapters;
  chapters.push_back(0);  // every file begins with a group of pictures
  if (chapter_minutes <= 0) return chapters;
  const double interval = chapter_minutes * kSecondsPerMinute;
  for (const double start : gop_starts) {
    if (start - chapters.back() >= interval) chapters.push_back(start);
  }
  return chapters;
}
