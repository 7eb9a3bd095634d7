// The recording's time line: received 33-bit time stamps unwrapped from any start, departures from
// a stream's course held back, then judged an outlier or a jump by the next time stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "index/header_fields.h"
#include "mux/time_line.h"
#include "mux/video_course.h"

namespace quorix_test {
namespace {

constexpr double kWrap = 8589934592.0;  // 2^33
constexpr double kSecond = 90000;

double received_mod(double value) { return value - kWrap * std::floor(value / kWrap); }

struct step {
  double received;                // before reduction into 33 bits; kNoPts for none
  std::optional<double> expected;
  std::optional<double> placed;   // none: held back
};

struct time_line_case {
  const char* name;
  double base;
  std::vector<step> steps;
  const char* messages;
};
void PrintTo(const time_line_case& c, std::ostream* os) { *os << c.name; }

// A stream on course from `from`: n steps of one second each, received at base + time + shift.
std::vector<step> on_course(double base, double from, int n, double shift = 0) {
  std::vector<step> steps;
  for (int i = 0; i < n; ++i) {
    double t = from + i * kSecond;
    steps.push_back({base + t + shift, t, t});
  }
  return steps;
}

std::vector<step> join(std::initializer_list<std::vector<step>> parts) {
  std::vector<step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

constexpr double kLowBase = 4293167296.0;   // 2^32 - 20 s
constexpr double kHighBase = kWrap - 270000;  // 3 s before the wrap
constexpr double kMidBase = 3000000000.0;

class TimeLinePlacement : public testing::TestWithParam<time_line_case> {};

TEST_P(TimeLinePlacement, PlacesEveryTimeStamp) {
  const time_line_case& c = GetParam();
  time_line line;
  line.start(c.base, "audio");
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const step& s = c.steps[i];
    double received = s.received < 0 ? kNoPts : received_mod(s.received);
    double placed = line.place(received, s.expected);
    if (s.placed) {
      EXPECT_DOUBLE_EQ(placed, *s.placed);
    } else {
      EXPECT_EQ(placed, kNoPts);
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLinePlacement,
    testing::Values(
        time_line_case{"steady", kMidBase, on_course(kMidBase, 18001, 5), ""},
        time_line_case{"one_second_off_is_no_departure", kMidBase,
                       {{kMidBase + 18001, std::nullopt, 18001},
                        {kMidBase + 18001 + 2 * kSecond, 18001 + kSecond, 18001 + 2 * kSecond},
                        {kMidBase + 18001 + 2 * kSecond, 18001 + 3 * kSecond, 18001 + 2 * kSecond}},
                       ""},
        time_line_case{"no_pts_passes_through", kMidBase,
                       {{kMidBase + 18001, std::nullopt, 18001}, {kNoPts, 18001 + kSecond, std::nullopt},
                        {kMidBase + 18001 + 2 * kSecond, 18001 + 2 * kSecond, 18001 + 2 * kSecond}},
                       ""},
        time_line_case{"outlier_ahead", kMidBase,
                       join({on_course(kMidBase, 0, 3),
                             {{kMidBase + 3 * kSecond + 10 * kSecond, 3 * kSecond, std::nullopt}},
                             on_course(kMidBase, 4 * kSecond, 3)}),
                       "audio pts outlier =       10.0 s, ignored\n"},
        time_line_case{"outlier_behind_then_no_pts_then_back", kMidBase,
                       join({on_course(kMidBase, 0, 3),
                             {{kMidBase + 3 * kSecond - 3600 * kSecond, 3 * kSecond, std::nullopt},
                              {kNoPts, 4 * kSecond, std::nullopt}},
                             on_course(kMidBase, 5 * kSecond, 2)}),
                       "audio pts outlier =    -3600.0 s, ignored\n"},
        time_line_case{"jump_ahead_persists", kMidBase,
                       join({on_course(kMidBase, 0, 3),
                             {{kMidBase + 3 * kSecond + 10 * kSecond, 3 * kSecond, std::nullopt}},
                             on_course(kMidBase, 4 * kSecond, 3, 10 * kSecond)}),
                       "audio pts jump =       10.0 s, followed\n"},
        time_line_case{"jump_back_512_seconds_persists", kMidBase,
                       join({on_course(kMidBase, 0, 3),
                             {{kMidBase + 3 * kSecond - 512 * kSecond, 3 * kSecond, std::nullopt}},
                             on_course(kMidBase, 4 * kSecond, 3, -512 * kSecond)}),
                       "audio pts jump =     -512.0 s, followed\n"},
        time_line_case{"two_jumps", kMidBase,
                       join({on_course(kMidBase, 0, 2),
                             {{kMidBase + 2 * kSecond + 2 * kSecond, 2 * kSecond, std::nullopt}},
                             on_course(kMidBase, 3 * kSecond, 2, 2 * kSecond),
                             {{kMidBase + 5 * kSecond + 2 * kSecond - 7200 * kSecond, 5 * kSecond, std::nullopt}},
                             on_course(kMidBase, 6 * kSecond, 2, 2 * kSecond - 7200 * kSecond)}),
                       "audio pts jump =        2.0 s, followed\naudio pts jump =    -7200.0 s, followed\n"},
        time_line_case{"two_different_outliers_in_a_row", kMidBase,
                       join({on_course(kMidBase, 0, 2),
                             {{kMidBase + 2 * kSecond + 50 * kSecond, 2 * kSecond, std::nullopt},
                              {kMidBase + 3 * kSecond - 20 * kSecond, 3 * kSecond, std::nullopt}},
                             on_course(kMidBase, 4 * kSecond, 2)}),
                       "audio pts outlier =       50.0 s, ignored\naudio pts outlier =      -20.0 s, ignored\n"},
        // The base 3 s before the wrap: the received values wrap after 3 s of recording.
        time_line_case{"wrap_from_the_upper_half", kHighBase, on_course(kHighBase, 0, 8), ""},
        // Audio that begins before the time base, across the wrap.
        time_line_case{"before_the_base_across_the_wrap", kWrap - 100,
                       {{kWrap - 4000, std::nullopt, -3900}, {kWrap + 500, std::nullopt, 600}},
                       ""},
        time_line_case{"jump_across_the_wrap", kHighBase,
                       join({on_course(kHighBase, 0, 2),
                             {{kHighBase + 2 * kSecond + 3600 * kSecond, 2 * kSecond, std::nullopt}},
                             on_course(kHighBase, 3 * kSecond, 3, 3600 * kSecond)}),
                       "audio pts jump =     3600.0 s, followed\n"}),
    [](const testing::TestParamInfo<time_line_case>& info) { return std::string(info.param.name); });

// A recording from either half of the range runs across two wraps (53 hours in 10-minute steps):
// the placed time is the received time minus the base, unwrapped, all the way.
class TimeLineLongRun : public testing::TestWithParam<double> {};

TEST_P(TimeLineLongRun, FollowsEveryWrap) {
  const double base = GetParam();
  constexpr double kStep = 600 * kSecond;
  time_line line;
  line.start(base, "video");
  testing::internal::CaptureStderr();
  int wraps = 0;
  double previous_received = base;
  for (double t = 0; t < 2.1 * kWrap; t += kStep) {
    double received = received_mod(base + t);
    if (received < previous_received) ++wraps;
    previous_received = received;
    ASSERT_DOUBLE_EQ(line.place(received, t == 0 ? std::nullopt : std::optional<double>(t)), t) << t;
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Bases, TimeLineLongRun, testing::Values(0.0, kLowBase, kWrap / 2 + 1, kHighBase, kWrap - 1));

struct rate_case {
  int code;
  std::optional<double> ticks;
};

TEST(SequenceHeaderFrameTicks, ReadsTheFrameRateCode) {
  const rate_case cases[] = {{0, std::nullopt},  {1, 3753.75},     {2, 3750},        {3, 3600},
                             {4, 3003},          {5, 3000},        {6, 1800},        {7, 1501.5},
                             {8, 1500},          {9, std::nullopt}, {15, std::nullopt}};
  for (const rate_case& c : cases) {
    SCOPED_TRACE("frame_rate_code " + std::to_string(c.code));
    // 720x576, aspect ratio code 3 in the high nibble of byte 7.
    const uint8_t header[8] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, static_cast<uint8_t>(0x30 | c.code)};
    std::optional<double> ticks = sequence_header_frame_ticks(header, 8);
    ASSERT_EQ(ticks.has_value(), c.ticks.has_value());
    if (ticks) {
      EXPECT_NEAR(*ticks, *c.ticks, 1e-9);
    }
  }
  const uint8_t short_header[7] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40};
  EXPECT_FALSE(sequence_header_frame_ticks(short_header, 7).has_value());
}

// Decode order of a group of 12 pictures with two B pictures between anchors (display index in
// brackets): I[2] B[0] B[1] P[5] B[3] B[4] P[8] ... The next group's I picture is expected exactly
// one group after this one's; every other unit within the reordering of the last one.
TEST(VideoCourse, ExpectsTheNextSequenceHeaderOneGroupOnWhateverTheReordering) {
  const int display[12] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10};
  constexpr double kFrame = 3600;
  video_course course;
  course.set_frame_ticks(kFrame);
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE("group " + std::to_string(group) + " unit " + std::to_string(i));
      const double pts = 100000 + (group * 12 + display[i]) * kFrame;
      course.next_unit(i == 0);
      std::optional<double> expected = course.expected();
      if (group == 0 && i == 0) {
        EXPECT_FALSE(expected.has_value());
      } else if (i == 0) {
        ASSERT_TRUE(expected.has_value());
        EXPECT_DOUBLE_EQ(*expected, pts);
      } else {
        ASSERT_TRUE(expected.has_value());
        EXPECT_LE(std::fabs(*expected - pts), 4 * kFrame);
      }
      course.placed(pts);
    }
  }
}

// Units without time stamps count on: the course runs on one frame period per unit.
TEST(VideoCourse, CountsUnitsWithoutTimeStamps) {
  video_course course;
  course.set_frame_ticks(3000);
  course.next_unit(true);
  course.placed(50000);
  for (int i = 0; i < 5; ++i) course.next_unit(false);
  EXPECT_DOUBLE_EQ(*course.expected(), 50000 + 5 * 3000);
  course.next_unit(true);
  EXPECT_DOUBLE_EQ(*course.expected(), 50000 + 6 * 3000);
}

}  // namespace
}  // namespace quorix_test
