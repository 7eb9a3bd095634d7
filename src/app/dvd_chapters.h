#pragma once
// Where a file of a -dvd series gets chapters: at its start (a file change, and after a -retry gap
// the first file of a new title) and at the first group of pictures that begins at least the
// chapter interval after the chapter before it. Chapters fall on groups of pictures because a DVD
// player can only jump to the start of a VOBU.
#include <vector>

inline constexpr int kDefaultChapterMinutes = 5;

// The chapters of one file, as its groups of pictures are written.
class dvd_chapter_marks {
 public:
  // chapter_minutes 0: the file's start only.
  explicit dvd_chapter_marks(int chapter_minutes);
  // A group of pictures begins, seconds from the file's start (the first group's).
  void group_at(double seconds);
  // Seconds from the file's start, rising, the first 0; none before the first group.
  const std::vector<double>& chapters() const { return chapters_; }

 private:
  double interval_;
  std::vector<double> chapters_;
};

// The chapters of a file whose groups of pictures begin at gop_starts (rising, the first at the
// file's start).
std::vector<double> dvd_chapter_times(const std::vector<double>& gop_starts, int chapter_minutes);
