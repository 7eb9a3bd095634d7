// Audio pack filling over hand-built PES: the packet layout, the units dropped before the start,
// the MPEG audio frame search, and the interpolated PTS of every packet's first payload byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fed_stream.h"
#include "mux/ac3_frame.h"

namespace quorix_test {
namespace {

constexpr double kBase = 1000000;           // a received PTS of kBase comes out as 18001
constexpr double kOffset = kBase - 18001;
constexpr uint64_t kWrap = uint64_t{1} << 33;

using audio_unit = timed_payload;

// AC-3 payload of whole sync frames: 0B 77, crc1, fscod/frmsizecod, bsid 8, then filler.
bytes ac3_frames(int count, uint8_t code_byte, size_t frame_bytes, uint8_t seed) {
  bytes out;
  for (int i = 0; i < count; ++i) {
    append(out, {0x0B, 0x77, 0x5A, 0x5A, code_byte, 0x40});
    append(out, filler(frame_bytes - 6, static_cast<uint8_t>(seed + i)));
  }
  return out;
}

class audio_stream {
 public:
  audio_stream(uint8_t sid, std::vector<audio_unit> units, double offset = kOffset) : units_(std::move(units)) {
    fed_ = std::make_unique<fed_stream>(kind_audio, audio_pes_stream(sid, units_));
    fed_->stream().set_time_base(offset);
  }
  CStream& channel() { return fed_->stream(); }
  pack_buffer next() { return filled_pack(channel()); }
  const audio_unit& unit(size_t i) const { return units_[i]; }
  // Received time of a payload byte, assuming every unit's bytes play evenly until the next PTS.
  double true_time(size_t unit_index, size_t byte_in_unit) const {
    const audio_unit& u = units_[unit_index];
    double step = static_cast<double>(units_[unit_index + 1].pts) - static_cast<double>(u.pts);
    return static_cast<double>(u.pts) + step * static_cast<double>(byte_in_unit) / static_cast<double>(u.payload.size());
  }

 private:
  std::vector<audio_unit> units_;
  std::unique_ptr<fed_stream> fed_;
};

struct audio_packet {
  pes_view pes;
  bytes payload;  // after the sub-stream header for 0xBD
};

audio_packet check_audio_packet(const pack_buffer& pack, uint8_t sid) {
  audio_packet out;
  out.pes = parse_pes(pack.bytes + 14, 2034);
  EXPECT_EQ(pack.cursor, 2048);
  EXPECT_TRUE(out.pes.start_code);
  EXPECT_EQ(out.pes.sid, sid);
  EXPECT_EQ(out.pes.length, 2028);
  EXPECT_EQ(out.pes.flags1, 0x80);
  EXPECT_EQ(out.pes.flags2, 0x80);
  EXPECT_EQ(out.pes.header_data_length, 5);
  EXPECT_TRUE(out.pes.pts.has_value());
  EXPECT_TRUE(out.pes.pts_field_ok);
  out.payload = out.pes.payload;
  if (sid == 0xBD) {
    EXPECT_EQ(hex(out.payload.data(), 4), "80 02 00 01");
    out.payload.erase(out.payload.begin(), out.payload.begin() + 4);
    EXPECT_EQ(out.payload.size(), 2016u);
  } else {
    EXPECT_EQ(out.payload.size(), 2020u);
  }
  return out;
}

bytes payload_stream(const audio_stream& s, size_t count, size_t skip_first = 0) {
  bytes out;
  for (size_t i = 0; i < count; ++i) append(out, slice(s.unit(i).payload, i == 0 ? skip_first : 0, s.unit(i).payload.size()));
  return out;
}

// --- first fill: units before the start dropped, then the frame search ---

struct first_case {
  const char* name;
  std::vector<double> leading;  // received PTS - offset of the first units
  size_t junk;                  // bytes before the frame start, in every unit
  size_t first_kept;
};
void PrintTo(const first_case& c, std::ostream* os) { *os << c.name; }

class AudioFirstPacket : public testing::TestWithParam<first_case> {};

TEST_P(AudioFirstPacket, DropsEarlyUnitsAndStartsAtTheFrame) {
  const first_case& c = GetParam();
  std::vector<audio_unit> units;
  double pts = 0;
  for (double relative : c.leading) {
    pts = kOffset + relative;
    units.push_back({mpeg_audio_payload(1000, c.junk, static_cast<uint8_t>(units.size())), static_cast<uint64_t>(pts)});
  }
  for (int i = 0; i < 4; ++i) {
    pts += 3000;
    units.push_back({mpeg_audio_payload(1000, c.junk, static_cast<uint8_t>(units.size())), static_cast<uint64_t>(pts)});
  }
  audio_stream s(0xC0, units);
  pack_buffer pack = s.next();
  audio_packet p = check_audio_packet(pack, 0xC0);
  const double expected_pts = static_cast<double>(s.unit(c.first_kept).pts) + 3.75 * static_cast<double>(c.junk) - kOffset;
  EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(std::floor(expected_pts)));
  EXPECT_DOUBLE_EQ(pack.scr, expected_pts - 4500);
  bytes expected;
  for (size_t i = c.first_kept; i < units.size(); ++i) append(expected, slice(units[i].payload, i == c.first_kept ? c.junk : 0, 1000));
  EXPECT_TRUE(p.payload == slice(expected, 0, 2020)) << hex(p.payload.data(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AudioFirstPacket,
    testing::Values(first_case{"kept_at_18001", {18001}, 0, 0},
                    first_case{"dropped_at_18000", {18000, 21000}, 0, 1},
                    first_case{"all_early_dropped", {0, 17999, 18000, 18001}, 0, 3},
                    first_case{"three_bytes_before_frame", {18001}, 3, 0},
                    first_case{"two_bytes_before_frame_after_drop", {18000, 21000}, 2, 1}),
    [](const testing::TestParamInfo<first_case>& info) { return std::string(info.param.name); });

// --- MPEG audio rate: the step to the next PTS belongs to the previous unit's bytes ---

TEST(AudioFill, MpegPtsFollowTheBytesWithUnitsOfVaryingSize) {
  const size_t sizes[] = {1000, 3000, 1500};
  std::vector<audio_unit> units;
  double pts = kBase;
  for (int i = 0; i < 12; ++i) {
    size_t size = sizes[i % 3];
    units.push_back({mpeg_audio_payload(size, 0, static_cast<uint8_t>(i)), static_cast<uint64_t>(pts)});
    pts += 3.0 * static_cast<double>(size);  // 3 ticks per byte, 240 kbit/s
  }
  audio_stream s(0xC0, units);
  const bytes all = payload_stream(s, units.size());
  uint64_t previous = 0;
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    pack_buffer pack = s.next();
    audio_packet p = check_audio_packet(pack, 0xC0);
    const double expected = 18001 + 3.0 * 2020 * k;  // time of the pack's first byte
    EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(expected));
    EXPECT_DOUBLE_EQ(pack.scr, expected - 4500);
    if (k > 0) {
      EXPECT_GT(*p.pes.pts, previous);
    }
    previous = p.pes.pts.value_or(0);
    EXPECT_TRUE(p.payload == slice(all, 2020 * static_cast<size_t>(k), 2020 * static_cast<size_t>(k + 1)));
  }
}

struct audio_gap_case {
  const char* name;
  double step;  // from unit 3 to unit 4, in which the pack at byte 4040 begins; the others are 3000 apart
  const char* message;
};
void PrintTo(const audio_gap_case& c, std::ostream* os) { *os << c.name; }

class AudioPtsGap : public testing::TestWithParam<audio_gap_case> {};

TEST_P(AudioPtsGap, WarnsBeyond50000TicksAndFollowsTheNewPts) {
  const audio_gap_case& c = GetParam();
  std::vector<audio_unit> units;
  double pts = kBase + 100000;
  for (int i = 0; i < 10; ++i) {
    units.push_back({mpeg_audio_payload(1000, 0, static_cast<uint8_t>(i)), static_cast<uint64_t>(pts)});
    pts += i == 3 ? c.step : 3000;
  }
  audio_stream s(0xC0, units);
  testing::internal::CaptureStderr();
  std::vector<pack_buffer> packs;
  for (int k = 0; k < 4; ++k) packs.push_back(s.next());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  if (*c.message == '\0') return;
  // A gap leaves the rate at 3 ticks per byte: every packet carries its first byte's own time.
  for (size_t k = 0; k < packs.size(); ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(packs[k], 0xC0);
    size_t offset = 2020 * k;
    double expected = static_cast<double>(units[offset / 1000].pts) + 3.0 * static_cast<double>(offset % 1000) - kOffset;
    EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, AudioPtsGap,
    testing::Values(audio_gap_case{"step_50000", 50000, ""},
                    audio_gap_case{"step_50001", 50001, "audio pts gap =        0.6\n"},
                    audio_gap_case{"step_93000", 93000, "audio pts gap =        1.0\n"},
                    audio_gap_case{"back_60000", -60000, "audio pts gap =        0.7\n"}),
    [](const testing::TestParamInfo<audio_gap_case>& info) { return std::string(info.param.name); });

// A unit more than one second off its course (where the bytes before it end) is placed as if it
// had no PTS; the next unit decides between a jump, which is followed, and an outlier. Either way
// every packet keeps the time of its first byte on the stream's own course, with one warning.
struct audio_jump_case {
  const char* name;
  double delta;  // of unit 4 from its course
  bool persists;  // the units after it keep the new course
  const char* message;
};
void PrintTo(const audio_jump_case& c, std::ostream* os) { *os << c.name; }

class AudioPtsJump : public testing::TestWithParam<audio_jump_case> {};

TEST_P(AudioPtsJump, KeepsEveryPacketOnCourse) {
  const audio_jump_case& c = GetParam();
  std::vector<audio_unit> units;
  const double start = kBase + 1000000000;  // far enough from 0 for a jump back of an hour
  for (int i = 0; i < 12; ++i) {
    double shift = i == 4 || (c.persists && i > 4) ? c.delta : 0;
    units.push_back({mpeg_audio_payload(1000, 0, static_cast<uint8_t>(i)), static_cast<uint64_t>(start + 3000.0 * i + shift)});
  }
  audio_stream s(0xC0, units, start - 18001);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(s.next(), 0xC0);
    EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(18001 + 3 * 2020 * k));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, AudioPtsJump,
    testing::Values(audio_jump_case{"two_seconds", 180000, true, "audio pts jump =        2.0 s, followed\n"},
                    audio_jump_case{"ten_seconds_back", -900000, true, "audio pts jump =      -10.0 s, followed\n"},
                    audio_jump_case{"an_hour", 324000000, true, "audio pts jump =     3600.0 s, followed\n"},
                    audio_jump_case{"back_512_seconds", -46080000, true, "audio pts jump =     -512.0 s, followed\n"},
                    audio_jump_case{"outlier", 900000, false, "audio pts outlier =       10.0 s, ignored\n"},
                    audio_jump_case{"outlier_an_hour_back", -324000000, false,
                                    "audio pts outlier =    -3600.0 s, ignored\n"}),
    [](const testing::TestParamInfo<audio_jump_case>& info) { return std::string(info.param.name); });

TEST(AudioFill, PtsWrapKeepsOutputRisingWithoutGapMessage) {
  const double first = static_cast<double>(kWrap) - 20000;
  const double offset = first - 18001;  // above 2^32
  std::vector<audio_unit> units;
  for (int i = 0; i < 14; ++i) {
    units.push_back({mpeg_audio_payload(1000, 0, static_cast<uint8_t>(i)),
                     static_cast<uint64_t>(first + 3000.0 * i) % kWrap});
  }
  ASSERT_LT(units[7].pts, 200000u);  // unit 7 wrapped
  audio_stream s(0xC0, units, offset);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(s.next(), 0xC0);
    EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(18001 + 3 * 2020 * k));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// An audio PES packet without PTS: its unit follows on from the previous one at the current rate.
TEST(AudioFill, UnitWithoutPtsFollowsOnAtTheCurrentRate) {
  std::vector<audio_unit> units;
  for (int i = 0; i < 10; ++i) units.push_back({mpeg_audio_payload(1000, 0, static_cast<uint8_t>(i)), static_cast<uint64_t>(kBase + 3000.0 * i)});
  bytes stream;
  for (size_t i = 0; i < units.size(); ++i) {
    append(stream, pes_packet(0xC0, i == 4 ? std::nullopt : std::optional<uint64_t>(units[i].pts), units[i].payload));
  }
  append(stream, pes_header_only(0xC0, units.back().pts + 3000, 9000, filler(100, 1)));
  fed_stream fed(kind_audio, stream);
  fed.stream().set_time_base(kOffset);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(filled_pack(fed.stream()), 0xC0);
    // The pack at byte 4040 begins in the unit without PTS.
    EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(18001 + 3 * 2020 * k));
  }
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages.find("audio pts gap"), std::string::npos) << messages;
}

// BUG (src/mux/audio_filler.cpp, take_first_audio_unit, the loop "while (unit.pts - pts_offset <=
// kStartLead)"): the units that play before the start are dropped by comparing received PTS with
// the time base without the wrap rule of take_next_unit. When the video's first sequence header
// comes less than one audio unit before the PTS wrap, no audio unit lies between it and the wrap,
// every later unit has a wrapped (small) PTS, compares as long before the start and is dropped too:
// the first audio fill never returns, and the process ends with "xlist::getelem timeout wait for
// data" (or the video scanner's full-list time-out). The first unit after the wrap is 19001 ticks
// after the time base and must begin the first packet. Run in a child process, since the fault
// ends the process.
TEST(AudioFill, StartJustBeforeAPtsWrapKeepsTheFirstWrappedUnit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double offset = static_cast<double>(kWrap) - 1000 - 18001;  // video began 1000 ticks before the wrap
  std::vector<audio_unit> units;
  for (int i = 0; i < 16; ++i) {
    // Unit 9 at 2^33 - 3000 plays before the start; unit 10 has the wrapped PTS 0.
    units.push_back({mpeg_audio_payload(1000, 0, static_cast<uint8_t>(i)),
                     (kWrap - 30000 + 3000 * static_cast<uint64_t>(i)) % kWrap});
  }
  EXPECT_EXIT(
      {
        audio_stream s(0xC0, units, offset);
        pes_view v = parse_pes(s.next().bytes + 14, 2034);
        const bool same_payload = slice(v.payload, 0, 1000) == units[10].payload;
        std::fprintf(stderr, "first pts %llu, payload of unit 10: %s\n",
                     static_cast<unsigned long long>(v.pts.value_or(0)), same_payload ? "yes" : "no");
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "first pts 19001, payload of unit 10: yes\n");
}

// --- AC-3 ---

TEST(AudioFill, Ac3PacketCarriesSubstreamHeaderAndUnitBytesFromTheFirst) {
  std::vector<audio_unit> units;
  for (int i = 0; i < 5; ++i) {
    // 448 kbit/s at 48 kHz (frmsizecod 30): 1792-byte frames of 2880 ticks.
    units.push_back({ac3_frames(1, 0x1E, 1792, static_cast<uint8_t>(10 * i)), static_cast<uint64_t>(kBase + 2880.0 * i)});
  }
  audio_stream s(0xBD, units);
  const bytes all = payload_stream(s, units.size());
  pack_buffer first = s.next();
  audio_packet p1 = check_audio_packet(first, 0xBD);
  EXPECT_EQ(p1.pes.pts, 18001u);
  EXPECT_DOUBLE_EQ(first.scr, 18001 - 4500);
  EXPECT_TRUE(p1.payload == slice(all, 0, 2016));
  pack_buffer second = s.next();
  audio_packet p2 = check_audio_packet(second, 0xBD);
  // 2016 bytes on: byte 224 of unit 1, 224 * 2880 / 1792 = 360 ticks after its PTS.
  EXPECT_NEAR(static_cast<double>(p2.pes.pts.value_or(0)), 18001 + 2880 + 360, 1.0);
  EXPECT_NEAR(second.scr, 18001 + 2880 + 360 - 4500, 1e-6);
  EXPECT_TRUE(p2.payload == slice(all, 2016, 4032));
}

// A run of AC-3 units: frame size code byte (fscod << 6 | frmsizecod) and frame bytes, frames per
// PES packet in turn, number of units; without sync frames the payload is filler of that size.
struct ac3_segment {
  uint8_t code_byte;
  size_t frame_bytes;
  std::vector<int> frames_per_pes;
  int units;
  bool sync = true;
};

struct ac3_rate_case {
  const char* name;
  std::vector<ac3_segment> segments;
};
void PrintTo(const ac3_rate_case& c, std::ostream* os) { *os << c.name; }

class Ac3Rate : public testing::TestWithParam<ac3_rate_case> {};

TEST_P(Ac3Rate, PacketPtsIsTheTimeOfItsFirstByte) {
  std::vector<audio_unit> units;
  double pts = kBase;
  for (const ac3_segment& seg : GetParam().segments) {
    for (int i = 0; i < seg.units; ++i) {
      const int frames = seg.frames_per_pes[static_cast<size_t>(i) % seg.frames_per_pes.size()];
      const uint8_t seed = static_cast<uint8_t>(7 * units.size());
      bytes payload = seg.sync ? ac3_frames(frames, seg.code_byte, seg.frame_bytes, seed)
                               : filler(seg.frame_bytes * static_cast<size_t>(frames), seed);
      units.push_back({payload, static_cast<uint64_t>(pts)});
      pts += 2880.0 * frames;  // 1536 samples at 48 kHz
    }
  }
  audio_stream s(0xBD, units);
  const bytes all = payload_stream(s, units.size());
  uint64_t previous = 0;
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(s.next(), 0xBD);
    size_t offset = 2016 * static_cast<size_t>(k);
    size_t unit = 0;
    while (offset >= units[unit].payload.size()) offset -= units[unit++].payload.size();
    const double true_time = s.true_time(unit, offset) - kOffset;
    ASSERT_TRUE(p.pes.pts.has_value());
    const double got = static_cast<double>(*p.pes.pts);
    EXPECT_LE(std::fabs(got - true_time), 2880.0);
    // The field holds the whole ticks of the interpolated time.
    EXPECT_GE(got, std::floor(true_time - 1e-6));
    EXPECT_LE(got, true_time + 1e-6);
    if (k > 0) {
      EXPECT_GT(*p.pes.pts, previous);
    }
    previous = *p.pes.pts;
    EXPECT_TRUE(p.payload == slice(all, 2016 * static_cast<size_t>(k), 2016 * static_cast<size_t>(k + 1)));
  }
}

// 640 kbit/s (frmsizecod 36): 2560-byte frames, 1.125 ticks per byte; 448 kbit/s (frmsizecod 30):
// 1792-byte frames, 45/28 ticks per byte, also the rate before any sync frame is seen.
INSTANTIATE_TEST_SUITE_P(
    Streams, Ac3Rate,
    testing::Values(ac3_rate_case{"k640_several_frames_per_pes", {{0x24, 2560, {3, 1, 2}, 12}}},
                    ac3_rate_case{"k448_then_k640", {{0x1E, 1792, {1}, 5}, {0x24, 2560, {2}, 10}}},
                    ac3_rate_case{"no_sync_frame_448_default", {{0x1E, 1792, {1}, 25, false}}}),
    [](const testing::TestParamInfo<ac3_rate_case>& info) { return std::string(info.param.name); });

struct ac3_case {
  const char* name;
  bytes sync_info;
  int count;
  std::optional<double> ticks_per_byte;
};
void PrintTo(const ac3_case& c, std::ostream* os) { *os << c.name; }

class Ac3TicksPerByte : public testing::TestWithParam<ac3_case> {};

TEST_P(Ac3TicksPerByte, FromFrameDurationAndSize) {
  const ac3_case& c = GetParam();
  std::optional<double> got = ac3_ticks_per_byte(c.sync_info.data(), c.count);
  ASSERT_EQ(got.has_value(), c.ticks_per_byte.has_value());
  if (got) {
    EXPECT_DOUBLE_EQ(*got, *c.ticks_per_byte);
  }
}

// Frame sizes from the frmsizecod table of ATSC A/52 (in 16-bit words); 1536 samples per frame.
constexpr double k48 = 1536 * 90000.0 / 48000, k441 = 1536 * 90000.0 / 44100, k32 = 1536 * 90000.0 / 32000;
bytes sync(uint8_t code_byte, uint8_t bsid_byte = 0x40) { return {0x0B, 0x77, 0x12, 0x34, code_byte, bsid_byte}; }

INSTANTIATE_TEST_SUITE_P(
    Frames, Ac3TicksPerByte,
    testing::Values(ac3_case{"k48_448", sync(0x1E), 6, 45.0 / 28.0},
                    ac3_case{"k48_640", sync(0x24), 6, 1.125},
                    ac3_case{"k48_32", sync(0x00), 6, k48 / (64 * 2)},
                    ac3_case{"k48_192", sync(0x15), 6, k48 / (384 * 2)},
                    ac3_case{"k441_448_even", sync(0x5E), 6, k441 / (975 * 2)},
                    ac3_case{"k441_448_odd", sync(0x5F), 6, k441 / (976 * 2)},
                    ac3_case{"k441_32_odd", sync(0x41), 6, k441 / (70 * 2)},
                    ac3_case{"k32_448", sync(0x9E), 6, k32 / (1344 * 2)},
                    ac3_case{"k32_640_odd", sync(0xA5), 6, k32 / (1920 * 2)},
                    ac3_case{"bsid_10_accepted", sync(0x24, 0x50), 6, 1.125},
                    ac3_case{"reserved_fscod", sync(0xDE), 6, std::nullopt},
                    ac3_case{"frmsizecod_38", sync(0x26), 6, std::nullopt},
                    ac3_case{"frmsizecod_63", sync(0x3F), 6, std::nullopt},
                    ac3_case{"bsid_11", sync(0x24, 0x58), 6, std::nullopt},
                    ac3_case{"eac3_bsid_16", sync(0x24, 0x80), 6, std::nullopt},
                    ac3_case{"bad_sync_0b78", {0x0B, 0x78, 0x12, 0x34, 0x24, 0x40}, 6, std::nullopt},
                    ac3_case{"swapped_sync", {0x77, 0x0B, 0x12, 0x34, 0x24, 0x40}, 6, std::nullopt},
                    ac3_case{"five_bytes", sync(0x24), 5, std::nullopt}),
    [](const testing::TestParamInfo<ac3_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
