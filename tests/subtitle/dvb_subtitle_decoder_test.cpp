// The DVB subtitle decoder: pixel code strings by table, whole display sets built byte by byte
// (show, clear, time-out, malformed sets that end in nothing), and the subtitle sample's stream.
#include <gtest/gtest.h>

#include <string>

#include "support/pes_packets.h"
#include "subtitle/dvb_clut.h"
#include "subtitle/dvb_object.h"
#include "subtitle/dvb_subtitle_decoder.h"
#include "subtitle_builders.h"
#include "support/file_contents.h"
#include "support/ts_reassembly.h"

namespace {
using qtest::bytes;
constexpr double kSecond = 90000;
constexpr int kTwoBit = 0, kFourBit = 1, kEightBit = 2;  // depth indexes

struct field_case {
  std::string name;
  bytes block;
  int depth;                 // the depth whose codes are compared
  std::vector<int> row_0;    // the codes of row 0
  std::vector<int> row_2;    // and of row 2 (the field's next line)
  bool valid = true;
};

std::vector<int> codes_of(const dvb_object& object, size_t row, int depth) {
  std::vector<int> codes;
  if (row < object.lines.size()) {
    for (const dvb_pixel& p : object.lines[row]) codes.push_back(p.code[depth]);
  }
  return codes;
}

std::vector<int> times(int n, int code) { return std::vector<int>(n, code); }
std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PixelStrings : public testing::TestWithParam<field_case> {};

TEST_P(PixelStrings, DecodeToTheirCodes) {
  const field_case& c = GetParam();
  dvb_object object;
  EXPECT_EQ(decode_field(c.block, 0, object), c.valid);
  EXPECT_EQ(codes_of(object, 0, c.depth), c.row_0);
  EXPECT_EQ(codes_of(object, 2, c.depth), c.row_2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PixelStrings,
    testing::Values(
        // 2-bit: 01 10 11, then 00 0 0 00 ends the string.
        field_case{"two_bit_single_codes", {0x10, 0x6C, 0x00}, kTwoBit, {1, 2, 3}, {}},
        // 00 1 010 11: run_length_3-10 of 5 pixels of code 3.
        field_case{"two_bit_run_3_to_10", {0x10, 0x2B, 0x00}, kTwoBit, times(5, 3), {}},
        // 00 0 0 11 LLLLLLLL 10: 29 + 100 pixels of code 2.
        field_case{"two_bit_run_29_to_284", {0x10, 0x0D, 0x92, 0x00}, kTwoBit, times(129, 2), {}},
        // The default 2-to-4-bit map: 0 7 8 F.
        field_case{"two_bit_default_map", {0x10, 0x6C, 0x00}, kFourBit, {7, 8, 15}, {}},
        // A 2-to-4-bit map table 0 2 3 F, then the same string.
        field_case{"two_bit_map_table", {0x20, 0x02, 0x3F, 0x10, 0x6C, 0x00}, kFourBit, {2, 3, 15}, {}},
        // 4-bit: 0101, then 0000 0 011 (5 pixels of 0), then 0000 0 000 ends it.
        field_case{"four_bit_zero_run", {0x11, 0x50, 0x30, 0x00}, kFourBit, joined({5}, times(5, 0)), {}},
        // 0000 1 1 11 LLLLLLLL 1001: 25 + 5 pixels of code 9.
        field_case{"four_bit_run_25_to_280", {0x11, 0x0F, 0x05, 0x90, 0x00}, kFourBit, times(30, 9), {}},
        // 0000 1 0 10 1100: 4 + 2 pixels of code 12.
        field_case{"four_bit_run_4_to_7", {0x11, 0x0A, 0xC0, 0x00}, kFourBit, times(6, 12), {}},
        // 8-bit: 0x07, then 0x00 1 0000100 0x80 (4 pixels of 0x80), then 0x00 0x00 ends it.
        field_case{"eight_bit_runs", {0x12, 0x07, 0x00, 0x84, 0x80, 0x00, 0x00}, kEightBit, joined({7}, times(4, 0x80)), {}},
        // An 8-bit code in a 2-bit region keeps its high bits.
        field_case{"eight_bit_in_two_bit_region", {0x12, 0xC1, 0x00, 0x00}, kTwoBit, {3}, {}},
        // End of line: the next string goes to the field's next row.
        field_case{"end_of_line", {0x10, 0x6C, 0x00, 0xF0, 0x10, 0x2B, 0x00}, kTwoBit, {1, 2, 3}, times(5, 3)},
        // A string that runs past its block, and an unknown sub-block type.
        field_case{"truncated_string", {0x10, 0x6C}, kTwoBit, {1, 2, 3}, {}, false},
        field_case{"unknown_block", {0x10, 0x6C, 0x00, 0x33}, kTwoBit, {1, 2, 3}, {}, false},
        field_case{"truncated_map", {0x22, 0x01, 0x02}, kTwoBit, {}, {}, false}),
    [](const testing::TestParamInfo<field_case>& info) { return info.param.name; });

// A white four-pixel line (code 1) in an 8x2 region at (100, 400), shown for 5 s at most.
std::vector<bytes> white_line_set(uint8_t time_out = 5) {
  return {qtest::page_composition(time_out, 2, true, 100, 400), qtest::region_composition(8, 2),
          qtest::clut_definition(1, 235, 128, 128, 0),
          // 2-bit: 00 1 001 01 (4 pixels of code 1), then the end.
          qtest::object_data({0x10, 0x25, 0x00}), qtest::end_of_display_set()};
}

std::vector<display_event> decoded(const std::vector<bytes>& packets, bool finish = false) {
  dvb_subtitle_decoder decoder;
  for (const bytes& p : packets) decoder.push(p);
  if (finish) decoder.finish();
  return decoder.take_events();
}

TEST(DvbSubtitleDecoder, ComposesTheRegionOnThePageWithItsClut) {
  const std::vector<display_event> events = decoded({qtest::subtitle_pes(10 * kSecond, white_line_set())});
  ASSERT_EQ(events.size(), 1U);
  const display_event& e = events[0];
  EXPECT_EQ(e.what, display_event::kind::show);
  EXPECT_EQ(e.pts, 10 * kSecond);
  EXPECT_EQ(e.display.x, 100);
  EXPECT_EQ(e.display.y, 400);
  ASSERT_EQ(e.display.width, 8);
  ASSERT_EQ(e.display.height, 2);
  const rgba white{255, 255, 255, 255};
  for (int row = 0; row < 2; ++row) {  // the bottom field repeats the top one
    for (int column = 0; column < 8; ++column) {
      EXPECT_EQ(e.display.at(column, row), column < 4 ? white : kTransparent) << column << "," << row;
    }
  }
}

// Stuffing after the end marker is no part of the display set.
TEST(DvbSubtitleDecoder, IgnoresStuffingAfterTheEndMarker) {
  bytes packet = qtest::subtitle_pes(10 * kSecond, white_line_set());
  packet.insert(packet.end(), {0xFF, 0xFF, 0x0F, 0x10});
  packet[4] = static_cast<uint8_t>((packet.size() - 6) >> 8);
  packet[5] = static_cast<uint8_t>(packet.size() - 6);
  dvb_subtitle_decoder decoder;
  decoder.push(packet);
  EXPECT_EQ(decoder.take_events().size(), 1U);
  EXPECT_EQ(decoder.malformed_display_sets(), 0);
}

TEST(DvbSubtitleDecoder, APageWithoutRegionsEndsTheDisplay) {
  const std::vector<display_event> events =
      decoded({qtest::subtitle_pes(10 * kSecond, white_line_set()),
               qtest::subtitle_pes(11.5 * kSecond, {qtest::page_composition(5, 0, false), qtest::end_of_display_set()})});
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1].what, display_event::kind::end);
  EXPECT_EQ(events[1].pts, 11.5 * kSecond);
}

TEST(DvbSubtitleDecoder, ThePageTimeOutEndsTheDisplay) {
  // The next set comes after the time-out: the end is at the time-out, not at that set.
  const std::vector<display_event> late =
      decoded({qtest::subtitle_pes(10 * kSecond, white_line_set(2)),
               qtest::subtitle_pes(20 * kSecond, {qtest::page_composition(5, 0, false), qtest::end_of_display_set()})});
  ASSERT_EQ(late.size(), 2U);
  EXPECT_EQ(late[1].what, display_event::kind::end);
  EXPECT_EQ(late[1].pts, 12 * kSecond);
  // The stream ends while it shows.
  const std::vector<display_event> ended = decoded({qtest::subtitle_pes(10 * kSecond, white_line_set(3))}, true);
  ASSERT_EQ(ended.size(), 2U);
  EXPECT_EQ(ended[1].pts, 13 * kSecond);
}

TEST(DvbSubtitleDecoder, ARepeatedDisplaySetOnlyLastsLonger) {
  const std::vector<display_event> events = decoded({qtest::subtitle_pes(10 * kSecond, white_line_set(2)),
                                                     qtest::subtitle_pes(11 * kSecond, white_line_set(2))},
                                                    true);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].pts, 10 * kSecond);
  EXPECT_EQ(events[1].pts, 13 * kSecond);
}

struct malformed_case {
  std::string name;
  std::vector<bytes> set;
};

class MalformedSets : public testing::TestWithParam<malformed_case> {};

// The set shows nothing, and the good set after it shows as if nothing had come before.
TEST_P(MalformedSets, EndInNothingAndTheNextSetShows) {
  dvb_subtitle_decoder decoder;
  decoder.push(qtest::subtitle_pes(10 * kSecond, GetParam().set));
  EXPECT_TRUE(decoder.take_events().empty());
  EXPECT_EQ(decoder.malformed_display_sets(), 1);
  decoder.push(qtest::subtitle_pes(12 * kSecond, white_line_set()));
  const std::vector<display_event> events = decoder.take_events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].pts, 12 * kSecond);
  EXPECT_EQ(events[0].display.width, 8);
}

bytes with_length(bytes segment, int length) {
  segment[4] = static_cast<uint8_t>(length >> 8);
  segment[5] = static_cast<uint8_t>(length);
  return segment;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSets,
    testing::Values(
        malformed_case{"segment_longer_than_packet",
                       {qtest::page_composition(5, 2, true), with_length(qtest::region_composition(8, 2), 0x4000)}},
        malformed_case{"bad_sync_byte", {qtest::page_composition(5, 2, true), bytes{0x0E, 0x11, 0, 1, 0, 0}}},
        malformed_case{"region_larger_than_display",
                       {qtest::page_composition(5, 2, true), qtest::region_composition(721, 2), qtest::end_of_display_set()}},
        malformed_case{"page_entry_cut", {with_length(qtest::page_composition(5, 2, true), 5), qtest::end_of_display_set()}},
        malformed_case{"pixels_past_their_block",
                       {qtest::page_composition(5, 2, true), qtest::region_composition(8, 2), qtest::object_data({0x10, 0x25}),
                        qtest::end_of_display_set()}},
        malformed_case{"clut_entry_cut",
                       {qtest::page_composition(5, 2, true), with_length(qtest::clut_definition(1, 235, 128, 128, 0), 5),
                        qtest::end_of_display_set()}}),
    [](const testing::TestParamInfo<malformed_case>& info) { return info.param.name; });

// Cut anywhere, a packet is read no further than its bytes. The set shows when the cut leaves the
// object's pixels whole and no segment cut (a cut end of display set is malformed too); without
// its end segment the set ends with the stream.
TEST(DvbSubtitleDecoder, TruncatedPacketsNeverReadPastTheirBytes) {
  const std::vector<bytes> set = white_line_set();
  const bytes whole = qtest::subtitle_pes(10 * kSecond, set);
  constexpr size_t kPesHeaderAndIdentifiers = 16;
  size_t object_end = kPesHeaderAndIdentifiers;
  for (size_t i = 0; i < 4; ++i) object_end += set[i].size();
  for (size_t size = 0; size < whole.size(); ++size) {
    bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
    if (size >= 6) {  // the packet says it ends where the bytes do
      cut[4] = static_cast<uint8_t>((size - 6) >> 8);
      cut[5] = static_cast<uint8_t>(size - 6);
    }
    dvb_subtitle_decoder decoder;
    decoder.push(cut);
    decoder.finish();
    const bool shows = size == object_end || size >= object_end + set[4].size();
    EXPECT_EQ(decoder.take_events().size(), shows ? 2U : 0U) << size;
  }
}

struct clut_case {
  std::string name;
  bytes entries;  // CLUT_entry_id, flags, then the colour
  dvb_subtitle::depth depth;
  uint8_t code;
  rgba colour;
};

class ClutEntries : public testing::TestWithParam<clut_case> {};

TEST_P(ClutEntries, SetTheirDepthsColour) {
  const clut_case& c = GetParam();
  dvb_clut clut;
  EXPECT_TRUE(apply_clut_entries(c.entries, clut));
  EXPECT_EQ(clut.colour(c.depth, c.code), c.colour);
}

using dvb_subtitle::depth;
INSTANTIATE_TEST_SUITE_P(
    Table, ClutEntries,
    testing::Values(
        // Full range: Y 235, Cr Cb 128, T 0 is opaque white; T 0x80 half transparent.
        clut_case{"full_range_white", {0x01, 0x81, 235, 128, 128, 0}, depth::two_bit, 1, {255, 255, 255, 255}},
        clut_case{"full_range_transparency", {0x02, 0x41, 235, 128, 128, 0x80}, depth::four_bit, 2, {255, 255, 255, 127}},
        // Reduced: Y 6 bits (58 -> 232), Cr 4 (8 -> 128), Cb 4 (8 -> 128), T 2 (1 -> 64).
        clut_case{"reduced_range", {0x03, 0x20, 0xEA, 0x21}, depth::eight_bit, 3, {252, 252, 252, 191}},
        // Y 0 is fully transparent whatever the rest says.
        clut_case{"luma_zero_transparent", {0x01, 0x81, 0, 200, 50, 0}, depth::two_bit, 1, kTransparent},
        // Entries no CLUT definition touched keep the defaults: 4-bit 9 is half red, 8-bit 1 is
        // red at 75 % transparency.
        clut_case{"default_four_bit", {}, depth::four_bit, 9, {127, 0, 0, 255}},
        clut_case{"default_eight_bit", {}, depth::eight_bit, 1, {255, 0, 0, 63}},
        // An entry id beyond the 2-bit table names no 2-bit code; the default stays.
        clut_case{"beyond_the_two_bit_table", {0x05, 0x81, 16, 128, 128, 0}, depth::two_bit, 1, {255, 255, 255, 255}}),
    [](const testing::TestParamInfo<clut_case>& info) { return info.param.name; });

// A display definition of 1280x720 with a window at (100, 50): the region lies at its place in
// the window, and a region wider than the default display fits this one.
TEST(DvbSubtitleDecoder, PlacesRegionsInTheDefinedDisplayWindow) {
  bytes definition{0x08};  // version 0, display_window_flag
  for (int value : {1279, 719, 100, 1179, 50, 669}) {
    definition.push_back(static_cast<uint8_t>(value >> 8));
    definition.push_back(static_cast<uint8_t>(value));
  }
  std::vector<bytes> set = white_line_set();
  set[1] = qtest::region_composition(1000, 2);
  set.insert(set.begin(), qtest::segment(0x14, definition));
  const std::vector<display_event> events = decoded({qtest::subtitle_pes(10 * kSecond, set)});
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].display.x, 200);
  EXPECT_EQ(events[0].display.y, 450);
  EXPECT_EQ(events[0].display.width, 1000);
}

// Only the first page's segments count: another page's composition changes nothing shown.
TEST(DvbSubtitleDecoder, KeepsToThePageItBeganWith) {
  const std::vector<display_event> events =
      decoded({qtest::subtitle_pes(10 * kSecond, white_line_set()),
               qtest::subtitle_pes(11 * kSecond, {qtest::segment(0x10, bytes{5, 0}, 7), qtest::segment(0x80, bytes{}, 7)})});
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].what, display_event::kind::show);
}

// Regions last for the epoch: twenty full displays are four of the largest, the twenty-first
// region is malformed (memory stays bounded whatever a stream defines).
TEST(DvbSubtitleDecoder, BoundsThePixelsAnEpochHolds) {
  dvb_subtitle_decoder decoder;
  std::vector<bytes> set{qtest::page_composition(5, 2, true)};
  for (uint8_t id = 0; id < 20; ++id) set.push_back(qtest::region_composition(720, 576, id));
  decoder.push(qtest::subtitle_pes(10 * kSecond, set));
  EXPECT_EQ(decoder.malformed_display_sets(), 0);
  decoder.push(qtest::subtitle_pes(11 * kSecond, {qtest::page_composition(5, 0, true), qtest::region_composition(720, 576, 20)}));
  EXPECT_EQ(decoder.malformed_display_sets(), 1);
}

// The subtitle sample's PID 0x204: two cues, as ffprobe lists its packets (2.440 and 5.940 s on,
// cleared at 3.941 and 7.441 s).
TEST(DvbSubtitleDecoder, DecodesTheSampleCues) {
  const bytes ts = qtest::read_binary_file(QUORIX_SUBTITLE_TS);
  ASSERT_FALSE(ts.empty());
  const qtest::TsReassembly pids = qtest::reassemble_ts(ts);
  const auto pid = pids.pids.find(0x204);
  ASSERT_NE(pid, pids.pids.end());
  dvb_subtitle_decoder decoder;
  for (std::span<const uint8_t> packet : qtest::split_pes_packets(pid->second.bytes)) decoder.push(packet);
  decoder.finish();
  const std::vector<display_event> events = decoder.take_events();
  ASSERT_EQ(events.size(), 4U);
  const double expected[] = {219600, 354690, 534600, 669690};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].what, i % 2 == 0 ? display_event::kind::show : display_event::kind::end);
    EXPECT_EQ(events[i].pts, expected[i]);
  }
  EXPECT_EQ(decoder.malformed_display_sets(), 0);
  // The second cue has two lines: taller than the first.
  EXPECT_GT(events[2].display.height, events[0].display.height);
}
}  // namespace
