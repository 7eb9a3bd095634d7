/*
 * Measures each group of pictures against the last chapter taken, not against a fixed grid.
 */
#include "app/dvd_chapters.h"

namespace {
constexpr double kSecondsPerMinute = 60;
}  // namespace

dvd_chapter_marks::dvd_chapter_marks(int chapter_minutes) : interval_(chapter_minutes * kSecondsPerMinute) {}

void dvd_chapter_marks::group_at(double seconds) {
  if (chapters_.empty()) {
    chapters_.push_back(0);  // every file begins with a group of pictures
  } else if (interval_ > 0 && seconds - chapters_.back() >= interval_) {
    // With 5 minutes, groups at 0, 300.3 and 600.1 give chapters 0 and 300.3: 600.1 is 299.8 after
    // the last.
    chapters_.push_back(seconds);
  }
}

std::vector<double> dvd_chapter_times(const std::vector<double>& gop_starts, int chapter_minutes) {
  dvd_chapter_marks marks(chapter_minutes);
  for (const double start : gop_starts) marks.group_at(start);
  return marks.chapters();
}
