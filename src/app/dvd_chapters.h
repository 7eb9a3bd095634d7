#pragma once
// Where a file of a -dvd series gets chapters: at its start (a file change, and after a -retry gap
// the first file of a new title) and at the first group of pictures that begins at least the
// chapter interval after the chapter before it. Chapters fall on groups of pictures because a DVD
// player can only jump to the start of a VOBU.
#include <vector>

inline constexpr int kDefaultChapterMinutes = 5;

// gop_starts: when each group of pictures of the file begins, in seconds from the file's start
// (which is the first one's), rising. chapter_minutes 0: the file's start only. Seconds from the
// file's start, rising, the first 0; none for a file without a group of pictures.
std::vector<double> dvd_chapter_times(const std::vector<double>& gop_starts, int chapter_minutes);
