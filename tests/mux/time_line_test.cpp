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

// With the stream's PID, each warning names it: with several audio streams the PID says which
// one jumped.
TEST(TimeLineWarnings, NameThePid) {
  time_line line;
  line.start(kMidBase, "audio", 0x2a1);
  testing::internal::CaptureStderr();
  for (const step& s : join({on_course(kMidBase, 0, 3), {{kMidBase + 3 * kSecond + 10 * kSecond, 3 * kSecond, std::nullopt}},
                             on_course(kMidBase, 4 * kSecond, 2, 10 * kSecond),
                             {{kMidBase + 16 * kSecond + 50 * kSecond, 6 * kSecond, std::nullopt}},
                             on_course(kMidBase, 17 * kSecond, 1)})) {
    line.place(received_mod(s.received), s.expected);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "audio pts jump =       10.0 s, followed (PID 0x2a1)\n"
            "audio pts outlier =       50.0 s, ignored (PID 0x2a1)\n");
}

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

// Decode order of a group of 12 pictures with two B-pictures between anchors (display index in
// brackets): I[2] B[0] B[1] P[5] B[3] B[4] P[8] ... B-pictures are decoded as they are shown, the
// anchors one frame after the display of the anchor before: decoding runs one frame behind.
constexpr int kDisplay[12] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10};
constexpr double kFrame = 3600;
constexpr double kStart = 100000;

struct course_case {
  const char* name;
  bool temporal_reference;  // the picture headers are read
  bool dts;                 // the anchors come with a DTS
};
void PrintTo(const course_case& c, std::ostream* os) { *os << c.name; }

class VideoCourse : public testing::TestWithParam<course_case> {};

TEST_P(VideoCourse, ExpectsEachUnitInDecodingOrder) {
  const course_case& c = GetParam();
  video_course course;
  course.set_frame_ticks(kFrame);
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE("group " + std::to_string(group) + " unit " + std::to_string(i));
      const double pts = kStart + (group * 12 + kDisplay[i]) * kFrame;
      const double dts = kStart + (group * 12 + i - 1) * kFrame;
      const bool b = i % 3 != 0;
      video_unit_facts facts;
      facts.group_start = i == 0;
      if (c.temporal_reference) facts.picture = picture_header{kDisplay[i], b ? picture_type::bidirectional : picture_type::predicted};
      if (c.dts && !b) facts.dts_lead = pts - dts;
      course.next_unit(facts);
      const std::optional<double> expected = course.expected();
      if (group == 0 && i == 0) {
        EXPECT_FALSE(expected.has_value());
      } else {
        ASSERT_TRUE(expected.has_value());
        // Exact by the decoding course or the display course; else within the reordering.
        if (c.temporal_reference || (c.dts && !b) || i == 0) {
          EXPECT_DOUBLE_EQ(*expected, pts);
        } else {
          EXPECT_LE(std::fabs(*expected - pts), 4 * kFrame);
        }
      }
      course.placed(pts);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, VideoCourse,
    testing::Values(course_case{"temporal_reference", true, false},
                    course_case{"dts_and_temporal_reference", true, true},
                    course_case{"dts_without_picture_headers", false, true},
                    // Neither: a group start one group after the last; every other unit counted on.
                    course_case{"neither", false, false}),
    [](const testing::TestParamInfo<course_case>& info) { return std::string(info.param.name); });

// Units without time stamps count on: the course runs on one frame period per unit, in decoding
// order, and by temporal_reference within the group.
TEST(VideoCourseWithoutStamps, CountsUnitsOn) {
  video_course course;
  course.set_frame_ticks(3000);
  course.next_unit({true, std::nullopt, std::nullopt});
  course.placed(50000);
  for (int i = 0; i < 5; ++i) course.next_unit({false, std::nullopt, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 50000 + 5 * 3000);
  course.next_unit({true, std::nullopt, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 50000 + 6 * 3000);
  // A group of 4 whose I-picture (shown third) alone is stamped: the next group's pictures follow
  // from its display course, whatever the order they come in.
  course.next_unit({true, picture_header{2, picture_type::intra}, std::nullopt});
  course.placed(90000);
  for (int tr : {0, 1, 3}) course.next_unit({false, picture_header{tr, picture_type::bidirectional}, std::nullopt});
  course.next_unit({true, picture_header{1, picture_type::intra}, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 90000 - 2 * 3000 + 4 * 3000 + 3000);
}

// A damaged temporal_reference in a picture that is placed by its DTS leaves the group's display
// course alone, so the B-pictures after it are expected as before; two pictures in a row that
// agree on a new display course (a group start that was not seen) move it.
TEST(VideoCourseDisplay, FollowsAgreeingPicturesOnly) {
  video_course course;
  course.set_frame_ticks(3600);
  course.next_unit({true, picture_header{2, picture_type::intra}, 10800.0});
  course.placed(100000);  // shown at 100000, decoded at 89200; temporal_reference 0 at 92800
  course.next_unit({false, picture_header{700, picture_type::predicted}, 10800.0});  // really 5
  EXPECT_DOUBLE_EQ(*course.expected(), 89200 + 3600 + 10800);  // by its DTS
  course.placed(89200 + 3600 + 10800);
  course.next_unit({false, picture_header{3, picture_type::bidirectional}, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 92800 + 3 * 3600);
  course.placed(92800 + 3 * 3600);
  // temporal_reference restarts without a group start: 12 frames on, twice in a row.
  course.next_unit({false, picture_header{0, picture_type::bidirectional}, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 92800);
  course.placed(92800 + 12 * 3600);
  course.next_unit({false, picture_header{1, picture_type::bidirectional}, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 92800 + 3600);
  course.placed(92800 + 13 * 3600);
  course.next_unit({false, picture_header{2, picture_type::bidirectional}, std::nullopt});
  EXPECT_DOUBLE_EQ(*course.expected(), 92800 + 14 * 3600);
}

struct picture_case {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<int> temporal_reference;
  picture_type type = picture_type::intra;
};
void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

class FirstPictureHeader : public testing::TestWithParam<picture_case> {};

TEST_P(FirstPictureHeader, ReadsTemporalReferenceAndType) {
  const picture_case& c = GetParam();
  const auto got = first_picture_header(c.bytes.data(), static_cast<int>(c.bytes.size()));
  ASSERT_EQ(got.has_value(), c.temporal_reference.has_value());
  if (got) {
    EXPECT_EQ(got->temporal_reference, *c.temporal_reference);
    EXPECT_EQ(got->type, c.type);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, FirstPictureHeader,
    testing::Values(
        // temporal_reference 2 (0000000010), type I (001): 00 80 | 0x08
        picture_case{"i_picture", {0x00, 0x00, 0x01, 0x00, 0x00, 0x88, 0xFF}, 2, picture_type::intra},
        picture_case{"after_sequence_and_gop_headers",
                     {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40,
                      0x00, 0x00, 0x01, 0x00, 0xFF, 0xD8},
                     1023, picture_type::bidirectional},
        picture_case{"p_picture_tr_5", {0x00, 0x00, 0x01, 0x00, 0x01, 0x50}, 5, picture_type::predicted},
        picture_case{"header_cut_short", {0x00, 0x00, 0x01, 0x00, 0x01}, std::nullopt},
        picture_case{"forbidden_type_0", {0x00, 0x00, 0x01, 0x00, 0x01, 0x40}, std::nullopt},
        picture_case{"no_picture_start_code", {0x00, 0x00, 0x01, 0xB3, 0x01, 0x50, 0x00, 0x00, 0x01, 0xB5, 0x00, 0x00}, std::nullopt}),
    [](const testing::TestParamInfo<picture_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
