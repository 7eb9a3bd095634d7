// The video of a -dvd recording against what DVD-Video allows: the sequence header's fields read
// from its bytes, one warning per kind and run, and a change of format where the next file begins.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "index/sequence_header.h"
#include "mux/video_format_watch.h"

namespace quorix_test {
namespace {

// A sequence header's start code and the eight bytes of its fixed fields.
std::vector<uint8_t> sequence_header(int width, int height, int aspect, int rate, int64_t bit_rate_value) {
  return {0x00, 0x00, 0x01, 0xB3,
          static_cast<uint8_t>(width >> 4), static_cast<uint8_t>(((width & 0x0F) << 4) | (height >> 8)),
          static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>((aspect << 4) | rate),
          static_cast<uint8_t>(bit_rate_value >> 10), static_cast<uint8_t>((bit_rate_value >> 2) & 0xFF),
          static_cast<uint8_t>(((bit_rate_value & 0x03) << 6) | 0x20 /* marker_bit */), 0x00};
}

struct header_case {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<sequence_header_fields> fields;
};
void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class SequenceHeaderFields : public testing::TestWithParam<header_case> {};

TEST_P(SequenceHeaderFields, ReadWithinTheBytes) {
  const header_case& c = GetParam();
  EXPECT_EQ(find_sequence_header(c.bytes.data(), c.bytes.size()), c.fields);
}

std::vector<uint8_t> after(std::vector<uint8_t> prefix, const std::vector<uint8_t>& header) {
  prefix.insert(prefix.end(), header.begin(), header.end());
  return prefix;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceHeaderFields,
    testing::Values(
        // as ffmpeg writes the sample's: 720x576 16:9 25 fps, 3 Mbit/s (7500 units of 400 bit/s)
        header_case{"sample", {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x07, 0x53, 0x23, 0x80},
                    sequence_header_fields{720, 576, kAspectRatio16to9, kFrameRate25, 3000000}},
        header_case{"ntsc_4_3", sequence_header(704, 480, 2, 4, 24500),
                    sequence_header_fields{704, 480, kAspectRatio4to3, kFrameRate30000by1001, 9800000}},
        header_case{"largest_fields", sequence_header(4095, 4095, 15, 15, 0x3FFFE),
                    sequence_header_fields{4095, 4095, 15, 15, 0x3FFFE * 400}},
        header_case{"variable_bit_rate", sequence_header(544, 576, 3, 3, 0x3FFFF),
                    sequence_header_fields{544, 576, kAspectRatio16to9, kFrameRate25, 0}},
        // after a PES header, as a pack holds it
        header_case{"behind_pes_header", after({0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01},
                                               sequence_header(352, 288, 2, 3, 3750)),
                    sequence_header_fields{352, 288, kAspectRatio4to3, kFrameRate25, 1500000}},
        header_case{"cut_short", {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x1D, 0x4C, 0x23}, std::nullopt},
        header_case{"start_code_cut", {0x00, 0x00, 0x01}, std::nullopt},
        header_case{"group_not_sequence", {0x00, 0x00, 0x01, 0xB8, 0x2D, 0x02, 0x40, 0x33, 0x1D, 0x4C, 0x23, 0x80},
                    std::nullopt},
        header_case{"empty", {}, std::nullopt}),
    [](const testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

struct conformance_case {
  const char* name;
  sequence_header_fields fields;
  std::vector<std::string> warnings;
};
void PrintTo(const conformance_case& c, std::ostream* os) { *os << c.name; }

const std::string kSizeWarning =
    ", DVD-Video allows 720, 704 or 352 x 576 or 480 and 352 x 288 or 240: a disc marks it with another size, and "
    "players show it stretched";
const std::string kRateWarning = ", DVD-Video allows 25 or 29.97: DVD players may refuse to play it";
const std::string kBitRateWarning =
    ", DVD-Video allows at most 9.8 Mbit/s: DVD players may stall or skip where the stream runs that fast";

class DvdConformance : public testing::TestWithParam<conformance_case> {};

TEST_P(DvdConformance, WarnsOncePerKind) {
  dvd_video_conformance conformance;
  EXPECT_EQ(conformance.check(GetParam().fields), GetParam().warnings);
  EXPECT_EQ(conformance.check(GetParam().fields), std::vector<std::string>{});  // once per run
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DvdConformance,
    testing::Values(
        conformance_case{"pal_full", {720, 576, 3, 3, 9800000}, {}},
        conformance_case{"pal_cropped", {704, 576, 2, 3, 6000000}, {}},
        conformance_case{"pal_half", {352, 576, 2, 3, 0}, {}},
        conformance_case{"pal_quarter", {352, 288, 2, 3, 0}, {}},
        conformance_case{"ntsc_full", {720, 480, 2, 4, 0}, {}},
        conformance_case{"ntsc_quarter", {352, 240, 2, 4, 0}, {}},
        conformance_case{"broadcast_544", {544, 576, 3, 3, 0}, {"-dvd: the video is 544x576" + kSizeWarning}},
        conformance_case{"hd", {1920, 1080, 3, 3, 0}, {"-dvd: the video is 1920x1080" + kSizeWarning}},
        conformance_case{"quarter_of_ntsc_at_288", {352, 240 + 48, 2, 4, 0}, {}},
        conformance_case{"fifty", {720, 576, 3, 6, 0}, {"-dvd: the video has 50.00 frames/s" + kRateWarning}},
        conformance_case{"film", {720, 480, 3, 1, 0}, {"-dvd: the video has 23.98 frames/s" + kRateWarning}},
        conformance_case{"reserved_rate", {720, 576, 3, 0, 0}, {"-dvd: the video has 0.00 frames/s" + kRateWarning}},
        conformance_case{"bit_rate_just_above", {720, 576, 3, 3, 9800400},
                         {"-dvd: the video's sequence header gives 9.80 Mbit/s" + kBitRateWarning}},
        conformance_case{"fifteen_megabit", {720, 576, 3, 3, 15000000},
                         {"-dvd: the video's sequence header gives 15.00 Mbit/s" + kBitRateWarning}},
        conformance_case{"all_three", {640, 480, 1, 5, 20000000},
                         {"-dvd: the video is 640x480" + kSizeWarning, "-dvd: the video has 30.00 frames/s" + kRateWarning,
                          "-dvd: the video's sequence header gives 20.00 Mbit/s" + kBitRateWarning}}),
    [](const testing::TestParamInfo<conformance_case>& info) { return std::string(info.param.name); });

TEST(DvdConformanceRun, EachKindOnceAcrossFormats) {
  dvd_video_conformance conformance;
  EXPECT_EQ(conformance.check({544, 576, 3, 3, 0}).size(), 1u);
  // another wrong size later: the size was warned about already; the rate is new
  const std::vector<std::string> later = conformance.check({480, 576, 2, 6, 0});
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0], "-dvd: the video has 50.00 frames/s" + kRateWarning);
}

constexpr sequence_header_fields kWide{720, 576, kAspectRatio16to9, kFrameRate25, 3000000};
constexpr sequence_header_fields kNarrow{720, 576, kAspectRatio4to3, kFrameRate25, 3000000};
constexpr sequence_header_fields kCropped{704, 576, kAspectRatio16to9, kFrameRate25, 3000000};

TEST(VideoFormatWatch, NoChangeBeforeTheFirstHeaderWritten) {
  video_format_watch watch;
  EXPECT_EQ(watch.change_due(kNarrow), std::nullopt);
}

TEST(VideoFormatWatch, AspectChangeAnnouncedOnceThenTheNewFormatIsTheFiles) {
  video_format_watch watch;
  watch.written(kWide);
  EXPECT_EQ(watch.change_due(kWide), std::nullopt);
  EXPECT_EQ(watch.change_due(kNarrow),
            "-dvd: the video changes from 720x576 16:9 to 720x576 4:3: a new file begins, for a titleset of its own");
  EXPECT_EQ(watch.change_due(kNarrow), std::nullopt);  // the same pending header, asked again
  watch.written(kNarrow);                              // the next file begins with it
  EXPECT_EQ(watch.change_due(kNarrow), std::nullopt);
  EXPECT_EQ(watch.change_due(kWide),
            "-dvd: the video changes from 720x576 4:3 to 720x576 16:9: a new file begins, for a titleset of its own");
}

TEST(VideoFormatWatch, SizeChangeIsAChangeRateAndBitRateAreNot) {
  video_format_watch watch;
  watch.written(kWide);
  sequence_header_fields faster = kWide;
  faster.bit_rate = 8000000;
  EXPECT_EQ(watch.change_due(faster), std::nullopt);
  EXPECT_EQ(watch.change_due(kCropped),
            "-dvd: the video changes from 720x576 16:9 to 704x576 16:9: a new file begins, for a titleset of its own");
}

TEST(VideoFormatWatch, WarningsOfEachFormatOnce) {
  video_format_watch watch;
  EXPECT_EQ(watch.written({544, 576, 3, 3, 0}), std::vector<std::string>{"-dvd: the video is 544x576" + kSizeWarning});
  EXPECT_EQ(watch.written({544, 576, 3, 3, 0}), std::vector<std::string>{});
}
}  // namespace
}  // namespace quorix_test
