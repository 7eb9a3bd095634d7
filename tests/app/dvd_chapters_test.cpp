// Chapters of a -dvd file: at its start and at the first group of pictures at least the interval
// after the chapter before, never between groups.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/dvd_chapters.h"

namespace {
struct chapter_case {
  const char* name;
  std::vector<double> gop_starts;
  int minutes;
  std::vector<double> chapters;
};
void PrintTo(const chapter_case& c, std::ostream* os) { *os << c.name; }

class DvdChapters : public testing::TestWithParam<chapter_case> {};

TEST_P(DvdChapters, FallOnGroupsOfPictures) {
  EXPECT_EQ(dvd_chapter_times(GetParam().gop_starts, GetParam().minutes), GetParam().chapters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DvdChapters,
    testing::Values(
        chapter_case{"no_group_no_chapter", {}, 5, {}},
        chapter_case{"short_file_its_start", {0, 0.48, 0.96}, 5, {0}},
        // 299.96 is short of five minutes: the next group takes the chapter
        chapter_case{"first_group_past_interval", {0, 299.52, 299.96, 300.44, 600.0, 600.48}, 5, {0, 300.44, 600.48}},
        chapter_case{"exact_interval", {0, 60, 120, 180}, 1, {0, 60, 120, 180}},
        // a long group moves the count on: the interval runs from the chapter, not from the clock
        chapter_case{"counted_from_the_chapter", {0, 70, 130, 200}, 1, {0, 70, 130, 200}},
        chapter_case{"sparse_groups", {0, 50, 110, 115, 170}, 1, {0, 110, 170}},
        chapter_case{"zero_file_start_only", {0, 300, 600, 900}, 0, {0}},
        // every file begins with a group: a first group stamped a little late is still the start
        chapter_case{"start_is_zero", {0.04, 60.04}, 1, {0, 60.04}}),
    [](const testing::TestParamInfo<chapter_case>& info) { return std::string(info.param.name); });
}  // namespace
