// SRT times: from the file's origin, across the 33-bit wrap, rounded to the millisecond.
#include "subtitle/srt_time.h"

#include <gtest/gtest.h>

#include "index/header_fields.h"

namespace {

struct time_case {
  double pts;
  double origin;
  const char* text;
};

class SrtTime : public testing::TestWithParam<time_case> {};

TEST_P(SrtTime, CountsFromTheOrigin) {
  EXPECT_EQ(srt_timestamp(srt_ticks(GetParam().pts, GetParam().origin)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SrtTime,
    testing::Values(time_case{129600, 129600, "00:00:00,000"},
                    time_case{129600 + 43200, 129600, "00:00:00,480"},
                    time_case{129600 + 44, 129600, "00:00:00,000"},   // 0.49 ms
                    time_case{129600 + 45, 129600, "00:00:00,001"},   // 0.5 ms
                    time_case{90000.0 * 3723 + 90 * 45, 0, "01:02:03,045"},
                    time_case{90000.0 * 3600 * 10, 0, "10:00:00,000"},
                    // The PTS wrapped between the origin and the cue.
                    time_case{180000, kTimestampWrap - 90000, "00:00:03,000"},
                    // A time a little before the origin is the origin.
                    time_case{129600 - 3600, 129600, "00:00:00,000"}));

}  // namespace
