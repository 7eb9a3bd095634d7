// The sub-picture encoder: run-length codes by table, whole units read back by the test's own
// reader of the DVD-Video layout (fields decoded, control sequences followed), the palette, the
// reduction to four colours and the size limit.
#include <gtest/gtest.h>

#include <string>

#include "subpicture_unit.h"  // ps_check's checks of a unit
#include "subtitle/dvb_subtitle_decoder.h"
#include "subtitle/four_colour_picture.h"
#include "subtitle/subpicture_encoder.h"
#include "subtitle/subpicture_palette.h"
#include "subtitle/subpicture_rle.h"
#include "support/file_contents.h"
#include "support/pes_packets.h"
#include "support/ts_reassembly.h"
#include "support/temp_dir.h"

namespace {
using bytes = std::vector<uint8_t>;

four_colour_picture one_line(const std::vector<uint8_t>& values) {
  four_colour_picture p;
  p.width = static_cast<int>(values.size());
  p.height = 1;
  p.pixels = values;
  return p;
}

struct rle_case {
  std::string name;
  std::vector<uint8_t> line;
  bytes coded;
};

class RunLengthCodes : public testing::TestWithParam<rle_case> {};

TEST_P(RunLengthCodes, CodeTheLine) {
  bytes out;
  encode_field(one_line(GetParam().line), 0, out);
  EXPECT_EQ(out, GetParam().coded);
}

std::vector<uint8_t> times(int n, uint8_t v) { return std::vector<uint8_t>(n, v); }
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunLengthCodes,
    testing::Values(
        rle_case{"run_of_1_in_4_bits_then_aligned", {1}, {0x50}},                    // 01 01, 0000
        rle_case{"run_of_3_in_4_bits", times(3, 2), {0xE0}},                        // 11 10
        rle_case{"run_of_4_in_8_bits", times(4, 1), {0x11}},                        // 0001 00 01
        rle_case{"run_of_16_in_12_bits", times(16, 3), {0x04, 0x30}},              // 0000 0100 00 11
        rle_case{"run_of_64_in_16_bits", times(64, 0), {0x01, 0x00}},              // 000000 01000000 00
        rle_case{"run_of_300_to_the_line_end", times(300, 1), {0x00, 0x01}},        // length 0: to the end
        rle_case{"two_runs", joined(times(2, 1), times(5, 3)), {0x91, 0x70}},       // 10 01, 0001 01 11
        // 255 in 16 bits, the one left over in 4, then 01 01.
        rle_case{"run_of_256_then_another", joined(times(256, 2), {1}), {0x03, 0xFE, 0x65}}),
    [](const testing::TestParamInfo<rle_case>& info) { return info.param.name; });

// The test's own reading of a unit.
struct read_unit {
  size_t size = 0;
  std::vector<uint8_t> commands;  // of the first sequence, in order
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int colour = 0, contrast = 0;  // the two parameter bytes as one number
  size_t top = 0, bottom = 0;
  int stop_delay = -1;
  bool stop_links_to_itself = false;
};

int u16(const bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }

read_unit read(const bytes& unit) {
  read_unit r;
  r.size = u16(unit, 0);
  size_t at = u16(unit, 2);
  EXPECT_EQ(u16(unit, at), 0);  // starts at once
  const size_t next = u16(unit, at + 2);
  at += 4;
  while (at < unit.size() && unit[at] != 0xFF) {
    const uint8_t c = unit[at++];
    r.commands.push_back(c);
    switch (c) {
      case 0x03: r.colour = u16(unit, at); at += 2; break;
      case 0x04: r.contrast = u16(unit, at); at += 2; break;
      case 0x05:
        r.x1 = unit[at] << 4 | unit[at + 1] >> 4;
        r.x2 = (unit[at + 1] & 0xF) << 8 | unit[at + 2];
        r.y1 = unit[at + 3] << 4 | unit[at + 4] >> 4;
        r.y2 = (unit[at + 4] & 0xF) << 8 | unit[at + 5];
        at += 6;
        break;
      case 0x06: r.top = u16(unit, at); r.bottom = u16(unit, at + 2); at += 4; break;
      default: break;
    }
  }
  r.stop_delay = u16(unit, next);
  r.stop_links_to_itself = static_cast<size_t>(u16(unit, next + 2)) == next && unit[next + 4] == 0x02 && unit[next + 5] == 0xFF;
  return r;
}

// Decodes one field's lines of the given width from offset at.
std::vector<std::vector<uint8_t>> field_lines(const bytes& unit, size_t at, int width, int lines) {
  std::vector<std::vector<uint8_t>> out;
  size_t nibble = at * 2;
  auto get = [&] {
    const uint8_t b = unit[nibble / 2];
    const int v = nibble % 2 == 0 ? b >> 4 : b & 0xF;
    ++nibble;
    return v;
  };
  for (int l = 0; l < lines; ++l) {
    std::vector<uint8_t> line;
    while (static_cast<int>(line.size()) < width) {
      // Leading zero bits say how long the code is: 4, 8, 12 or 16 bits.
      int code = get();
      for (int longer = 0x4; code < longer && longer <= 0x40; longer <<= 2) code = code << 4 | get();
      const int length = (code >> 2) == 0 ? width - static_cast<int>(line.size()) : code >> 2;
      line.insert(line.end(), static_cast<size_t>(length), static_cast<uint8_t>(code & 3));
    }
    if (nibble % 2 != 0) ++nibble;
    out.push_back(line);
  }
  return out;
}

constexpr rgba kWhite{255, 255, 255, 255};
constexpr rgba kBlack{0, 0, 0, 255};
constexpr rgba kHalfRed{255, 0, 0, 128};

// A 6x4 display at (50, 500): a white bar on rows 1 and 2 with a black edge and a half-opaque red
// pixel, transparent around it.
composed_display bar() {
  composed_display d;
  d.x = 50;
  d.y = 500;
  d.width = 6;
  d.height = 4;
  d.pixels.assign(24, kTransparent);
  for (int column = 1; column < 5; ++column) {
    d.pixels[6 + column] = kWhite;
    d.pixels[12 + column] = kWhite;
  }
  d.pixels[6 + 1] = kBlack;
  d.pixels[12 + 4] = kHalfRed;
  return d;
}

TEST(SubpictureEncoder, WritesAUnitThatReadsBackAsTheDisplay) {
  subpicture_encoder encoder;
  const std::optional<subpicture_unit> unit = encoder.encode(bar(), 90000, 90000 + 2 * 90000);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->pts, 90000);
  const read_unit r = read(unit->bytes);
  EXPECT_EQ(r.size, unit->bytes.size());
  EXPECT_EQ(r.commands, (std::vector<uint8_t>{0x01, 0x03, 0x04, 0x05, 0x06}));
  // Cropped to the drawn area: columns 1-4, rows 1-2.
  EXPECT_EQ(r.x1, 51);
  EXPECT_EQ(r.x2, 54);
  EXPECT_EQ(r.y1, 501);
  EXPECT_EQ(r.y2, 502);
  // 2 s in units of 1024 ticks, and the stop sequence ends the chain.
  EXPECT_EQ(r.stop_delay, 176);
  EXPECT_TRUE(r.stop_links_to_itself);
  // By frequency: white (6 pixels) is value 1; black and red (one each) 2 and 3 by their value.
  const subpicture_palette& palette = encoder.palette();
  EXPECT_EQ(palette.used(), 3);
  const int white = r.colour >> 4 & 0xF;
  EXPECT_EQ(palette.colour(white), kWhite);
  EXPECT_EQ(r.colour & 0xF, 0);  // the background
  EXPECT_EQ(r.contrast, 0x8FF0);  // red half, black and white opaque, background transparent
  ASSERT_EQ(r.top, 4U);
  EXPECT_EQ(field_lines(unit->bytes, r.top, 4, 1)[0], (std::vector<uint8_t>{2, 1, 1, 1}));
  EXPECT_EQ(field_lines(unit->bytes, r.bottom, 4, 1)[0], (std::vector<uint8_t>{1, 1, 1, 3}));
}

TEST(SubpictureEncoder, PairsTheDecodersShowAndEnd) {
  subpicture_encoder encoder;
  EXPECT_FALSE(encoder.push({display_event::kind::end, 10, {}}));  // nothing shown yet
  EXPECT_FALSE(encoder.push({display_event::kind::show, 1000, bar()}));
  const std::optional<subpicture_unit> unit = encoder.push({display_event::kind::end, 1000 + 10240, {}});
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->pts, 1000);
  EXPECT_EQ(read(unit->bytes).stop_delay, 10);
}

TEST(SubpictureEncoder, NothingDrawnGivesNoUnit) {
  composed_display empty = bar();
  empty.pixels.assign(24, kTransparent);
  subpicture_encoder encoder;
  EXPECT_FALSE(encoder.encode(empty, 0, 90000));
  EXPECT_TRUE(encoder.problem().empty());
}

// Every pixel different from its neighbours: runs of one pixel, 4 bits each, 360 bytes a line,
// 576 lines, with the unit header (4) and both control sequences (24 + 6): 207394 bytes, far
// beyond a unit. The display is skipped with a line that says so.
TEST(SubpictureEncoder, ADisplayTooLargeForAUnitIsSkipped) {
  composed_display d;
  d.width = 720;
  d.height = 576;
  d.pixels.resize(720 * 576);
  const rgba colours[] = {kWhite, kBlack, kHalfRed};
  for (size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = colours[(i + i / 720) % 3];
  subpicture_encoder encoder;
  EXPECT_FALSE(encoder.encode(d, 90000, 180000));
  EXPECT_EQ(encoder.problem(), "sub-picture at PTS 90000: 207394 bytes, more than the 53220 a unit may hold: skipped");
  EXPECT_EQ(encoder.palette().used(), 0);  // a skipped display takes no palette entries
}

TEST(FourColourPicture, KeepsTheThreeMostFrequentColoursAndMapsTheRestToTheNearest) {
  composed_display d;
  d.width = 10;
  d.height = 1;
  const rgba grey{128, 128, 128, 255}, light_grey{140, 140, 140, 255};
  d.pixels = {kWhite, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, grey, grey, light_grey};
  const four_colour_picture p = reduce_to_four_colours(d);
  EXPECT_EQ(p.colours_used, 4);
  EXPECT_EQ(p.colours[1], kWhite);
  EXPECT_EQ(p.colours[2], kBlack);
  EXPECT_EQ(p.colours[3], grey);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST(SubpicturePalette, FillsUpThenGivesTheNearestEntry) {
  subpicture_palette palette;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette.entry_for(rgba{static_cast<uint8_t>(i * 16), 0, 0, 255}), i);
  EXPECT_EQ(palette.entry_for(rgba{32, 0, 0, 10}), 2);  // the same colour at another opacity
  EXPECT_EQ(palette.entry_for(rgba{100, 0, 0, 255}), 6);  // full: 96 is nearest
  EXPECT_EQ(palette.used(), 16);
}

TEST(SubpicturePalette, WritesSixteenLinesOfRgbForDvdauthor) {
  subpicture_palette palette;
  palette.entry_for(rgba{0x12, 0xAB, 0xFF, 255});
  palette.entry_for(rgba{0, 0, 0, 255});
  qtest::TempDir dir;
  ASSERT_TRUE(write_palette_file(palette, dir.file("palette.rgb")));
  std::string expected = "12abff\n000000\n";
  for (int i = 2; i < 16; ++i) expected += "000000\n";
  EXPECT_EQ(qtest::read_text_file(dir.file("palette.rgb")), expected);
  EXPECT_FALSE(write_palette_file(palette, dir.file("no/such/folder/palette.rgb")));
}
// The subtitle sample's cues through the decoder and the encoder: the pack checker, which shares
// no code with either, finds nothing wrong with the units, and each lasts as long as its cue.
TEST(SubpictureEncoder, TheSampleUnitsPassThePackChecker) {
  const qtest::TsReassembly ts = qtest::reassemble_ts(qtest::read_binary_file(QUORIX_SUBTITLE_TS));
  const auto pid = ts.pids.find(0x204);
  ASSERT_NE(pid, ts.pids.end());
  dvb_subtitle_decoder decoder;
  subpicture_encoder encoder;
  std::vector<subpicture_unit> units;
  for (std::span<const uint8_t> packet : qtest::split_pes_packets(pid->second.bytes)) {
    decoder.push(packet);
    for (const display_event& e : decoder.take_events()) {
      if (std::optional<subpicture_unit> unit = encoder.push(e)) units.push_back(std::move(*unit));
    }
  }
  ASSERT_EQ(units.size(), 2U);
  for (const subpicture_unit& unit : units) {
    std::string problems;
    for (const ps_check::Finding& f : ps_check::check_subpicture_unit(unit.bytes)) problems += f.what + " (" + f.seen + ")\n";
    EXPECT_EQ(problems, "");
    // 1.5 s: 135090 ticks, 132 units of 1024.
    EXPECT_EQ(read(unit.bytes).stop_delay, 132);
  }
  EXPECT_EQ(encoder.palette().used(), 2);  // the sample's white text and black outline
}
}  // namespace
