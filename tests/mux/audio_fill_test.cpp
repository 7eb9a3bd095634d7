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
#include "index/ac3_frame.h"

namespace quorix_test {
namespace {

constexpr double kBase = 1000000;           // a received PTS of kBase comes out as 18001
constexpr double kOffset = kBase - 18001;
constexpr uint64_t kWrap = uint64_t{1} << 33;

using audio_unit = timed_payload;

class audio_stream {
 public:
  audio_stream(uint8_t sid, std::vector<audio_unit> units, double offset = kOffset) : units_(std::move(units)) {
    fed_ = std::make_unique<fed_stream>(stream_kind::audio, audio_pes_stream(sid, units_));
    fed_->audio().set_time_base(offset);
  }
  audio_packer& packer() { return fed_->audio(); }
  pack_buffer next() { return filled_pack(packer()); }
  const audio_unit& unit(size_t i) const { return units_[i]; }

 private:
  std::vector<audio_unit> units_;
  std::unique_ptr<fed_stream> fed_;
};

struct audio_packet {
  pes_view pes;
  bytes payload;
};

// An MPEG audio packet in which a frame begins.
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
  EXPECT_EQ(out.payload.size(), 2020u);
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
  // The received PTS is that of the first frame beginning in the unit; the pack is due 50 ms
  // before the time of its first byte.
  const double unit_time = static_cast<double>(s.unit(c.first_kept).pts) - kOffset;
  EXPECT_EQ(p.pes.pts, static_cast<uint64_t>(unit_time));
  EXPECT_DOUBLE_EQ(pack.scr, unit_time + 3.75 * static_cast<double>(c.junk) - 4500);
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

// --- packet layouts: the PTS of a packet is the time of the first frame that begins in it ---

// A stream of frames of one size, cut into received units of the given numbers of frames.
struct layout_case {
  const char* name;
  uint8_t sid;
  bytes header;          // the frame header the frames begin with
  size_t frame_bytes;
  double frame_ticks;
  std::vector<int> frames_per_unit;  // in turn
  int units;
  size_t unit_cut = 0;   // >0: every unit boundary moves this many bytes into the next frame
  int gap_unit = -1;     // this unit's received PTS jumps by gap_ticks (a lost unit)
  double gap_ticks = 0;
  int no_pts_unit = -1;  // this unit is received without PTS
  const char* messages = "";
  bool stuffs_pts_room = false;  // a frame begins right behind a packet in which none begins
};
void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

struct model_unit {
  bytes payload;
  std::optional<uint64_t> pts;
  size_t begin = 0;  // offset in the whole payload stream
  double scr_pts = 0;  // the unit's time for the SCR rule (received, or carried on)
};

// The reference: the expected time of a frame start, from the latest unit with a PTS whose first
// frame start is at or before it, at the frames' own rate.
struct layout_model {
  std::vector<model_unit> units;
  bytes all;
  std::vector<size_t> frame_starts;
  double ticks_per_byte = 0;

  double frame_time(size_t g) const {
    double anchor_time = 0;
    size_t anchor = 0;
    for (const model_unit& u : units) {
      if (!u.pts) continue;
      // the first frame start in the unit
      for (size_t f : frame_starts) {
        if (f >= u.begin && f < u.begin + u.payload.size()) {
          if (f <= g) {
            anchor_time = static_cast<double>(*u.pts) - kOffset;
            anchor = f;
          }
          break;
        }
      }
    }
    return anchor_time + ticks_per_byte * static_cast<double>(g - anchor);
  }
  double byte_time(size_t g) const {
    size_t i = 0;
    while (i + 1 < units.size() && units[i + 1].begin <= g) ++i;
    return units[i].scr_pts - kOffset + ticks_per_byte * static_cast<double>(g - units[i].begin);
  }
};

layout_model make_layout(const layout_case& c) {
  layout_model m;
  m.ticks_per_byte = c.frame_ticks / static_cast<double>(c.frame_bytes);
  const int total_frames = [&] {
    int n = 0;
    for (int i = 0; i < c.units; ++i) n += c.frames_per_unit[static_cast<size_t>(i) % c.frames_per_unit.size()];
    return n;
  }();
  for (int f = 0; f < total_frames; ++f) {
    m.frame_starts.push_back(m.all.size());
    append(m.all, c.header);
    append(m.all, filler(c.frame_bytes - c.header.size(), static_cast<uint8_t>(3 * f)));
  }
  double pts = kBase;
  size_t at = 0;
  for (int i = 0; i < c.units; ++i) {
    const int frames = c.frames_per_unit[static_cast<size_t>(i) % c.frames_per_unit.size()];
    size_t end = at + static_cast<size_t>(frames) * c.frame_bytes;
    // A cut unit begins unit_cut bytes into a frame: its PTS is that of its first whole frame.
    size_t begin = at + (i == 0 ? 0 : c.unit_cut);
    size_t stop = i + 1 == c.units ? end : end + c.unit_cut;
    if (i == c.gap_unit) pts += c.gap_ticks;
    model_unit u;
    u.payload = slice(m.all, begin, stop);
    u.begin = begin;
    const double first_frame_pts = pts + (i == 0 || c.unit_cut == 0 ? 0 : c.frame_ticks);
    if (i != c.no_pts_unit) u.pts = static_cast<uint64_t>(first_frame_pts);
    m.units.push_back(u);
    pts += c.frame_ticks * frames;
    at = end;
  }
  for (size_t i = 0; i < m.units.size(); ++i) {
    model_unit& u = m.units[i];
    u.scr_pts = u.pts ? static_cast<double>(*u.pts)
                      : m.units[i - 1].scr_pts + m.ticks_per_byte * static_cast<double>(m.units[i - 1].payload.size());
  }
  return m;
}

class AudioPacketLayout : public testing::TestWithParam<layout_case> {};

// Units of one 576-byte frame 2160 ticks apart (3.75 ticks per byte, as their 192 kbit/s headers
// say): the PTS of packet k is the time of the first frame start at or after its first byte.
uint64_t first_frame_pts(int k) {
  const size_t begin = 2020 * static_cast<size_t>(k);
  const size_t g = (begin + 575) / 576 * 576;
  return static_cast<uint64_t>(18001 + 3.75 * static_cast<double>(g));
}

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
  for (int i = 0; i < 20; ++i) {
    double shift = i == 4 || (c.persists && i > 4) ? c.delta : 0;
    units.push_back({mpeg_audio_payload(576, 0, static_cast<uint8_t>(i)), static_cast<uint64_t>(start + 2160.0 * i + shift)});
  }
  audio_stream s(0xC0, units, start - 18001);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(s.next(), 0xC0);
    EXPECT_EQ(p.pes.pts, first_frame_pts(k));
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
  for (int i = 0; i < 24; ++i) {
    units.push_back({mpeg_audio_payload(576, 0, static_cast<uint8_t>(i)),
                     static_cast<uint64_t>(first + 2160.0 * i) % kWrap});
  }
  ASSERT_LT(units[10].pts, 200000u);  // unit 10 wrapped
  audio_stream s(0xC0, units, offset);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    audio_packet p = check_audio_packet(s.next(), 0xC0);
    EXPECT_EQ(p.pes.pts, first_frame_pts(k));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_P(AudioPacketLayout, PtsOnlyWhereAFrameBeginsWithThatFramesTime) {
  const layout_case& c = GetParam();
  const layout_model m = make_layout(c);
  bytes stream;
  for (const model_unit& u : m.units) append(stream, pes_packet(c.sid, u.pts, u.payload));
  append(stream, pes_header_only(c.sid, *m.units.back().pts + 9000, 9000, filler(100, 1)));
  // From before the scanner starts: it warns of a unit without PTS when it indexes it.
  testing::internal::CaptureStderr();
  fed_stream fed(stream_kind::audio, stream);
  fed.audio().set_time_base(kOffset);
  if (c.sid == 0xBD) fed.audio().set_substream(0x81);
  const bool ac3 = c.sid == 0xBD;
  const size_t sub = ac3 ? 4 : 0;
  const size_t stamped_room = 2034 - 14 - sub;
  size_t begin = 0;
  int with_pts = 0, without_pts = 0, stuffed = 0;
  while (begin + 2034 + 2 * c.frame_bytes < m.all.size()) {
    SCOPED_TRACE("packet at byte " + std::to_string(begin));
    pack_buffer pack = filled_pack(fed.audio());
    pes_view pes = parse_pes(pack.bytes + 14, 2034);
    ASSERT_TRUE(pes.start_code);
    EXPECT_EQ(pes.sid, c.sid);
    EXPECT_EQ(pes.length, 2028);
    EXPECT_EQ(pes.flags1, 0x80);
    EXPECT_DOUBLE_EQ(pack.scr, m.byte_time(begin) - 4500);
    std::vector<size_t> begun;
    for (size_t f : m.frame_starts) {
      if (f >= begin && f < begin + stamped_room) begun.push_back(f);
    }
    size_t payload_size = stamped_room;
    if (begun.empty()) {
      ++without_pts;
      EXPECT_EQ(pes.flags2, 0x00);
      // The unused PTS room takes payload, unless a frame would begin in it without a PTS: then
      // it stays, as stuffing.
      bool frame_in_room = false;
      for (size_t f : m.frame_starts) frame_in_room |= f >= begin + stamped_room && f < begin + stamped_room + 5;
      EXPECT_EQ(pes.header_data_length, frame_in_room ? 5 : 0);
      if (frame_in_room) {
        ++stuffed;
        EXPECT_EQ(hex(pack.bytes + 14 + 9, 5), hex(bytes(5, 0xFF).data(), 5));
      } else {
        payload_size += 5;
      }
    } else {
      ++with_pts;
      EXPECT_EQ(pes.flags2, 0x80);
      EXPECT_EQ(pes.header_data_length, 5);
      EXPECT_TRUE(pes.pts_field_ok);
      EXPECT_EQ(pes.pts, static_cast<uint64_t>(m.frame_time(begun.front())));
    }
    bytes payload = pes.payload;
    if (ac3) {
      ASSERT_GE(payload.size(), 4u);
      const size_t pointer = begun.empty() ? 0 : begun.front() - begin + 1;
      EXPECT_EQ(hex(payload.data(), 4), hex(bytes{0x81, static_cast<uint8_t>(begun.size()),
                                                  static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer)}.data(), 4));
      payload.erase(payload.begin(), payload.begin() + 4);
    }
    EXPECT_EQ(payload.size(), payload_size);
    EXPECT_TRUE(payload == slice(m.all, begin, begin + payload_size));
    begin += payload_size;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
  // Every table row shows at least one packet with a PTS; the rows with frames longer than a
  // packet also show packets without one.
  EXPECT_GT(with_pts, 0);
  if (c.frame_bytes > stamped_room) {
    EXPECT_GT(without_pts, 0);
  }
  EXPECT_EQ(stuffed > 0, c.stuffs_pts_room);
}

const bytes kMp2_192{0xFF, 0xFD, 0xA4, 0x00};  // 576-byte frames, 3.75 ticks per byte
const bytes kMp2_384{0xFF, 0xFD, 0xE4, 0x00};  // 1152-byte frames
const bytes kAc3_448{0x0B, 0x77, 0x5A, 0x5A, 0x1E, 0x40};  // 1792-byte frames
const bytes kAc3_384{0x0B, 0x77, 0x5A, 0x5A, 0x1C, 0x40};  // 1536-byte frames
const bytes kAc3_640{0x0B, 0x77, 0x5A, 0x5A, 0x24, 0x40};  // 2560-byte frames, longer than a packet
const bytes kAc3_576{0x0B, 0x77, 0x5A, 0x5A, 0x22, 0x40};  // 2304-byte frames

INSTANTIATE_TEST_SUITE_P(
    Streams, AudioPacketLayout,
    testing::Values(
        layout_case{"mp2_192k_five_frames_per_unit", 0xC0, kMp2_192, 576, 2160, {5}, 12},
        layout_case{"mp2_384k_several_frames_per_unit", 0xC0, kMp2_384, 1152, 2160, {3, 1, 2}, 12},
        layout_case{"mp2_units_begin_inside_a_frame", 0xC0, kMp2_192, 576, 2160, {4}, 12, 100},
        // Lost units: the next unit's PTS is the later time. The rate stays that of the frame
        // headers, so the packets after a loss too small for a gap warning do not step back.
        layout_case{"mp2_one_unit_lost", 0xC0, kMp2_192, 576, 2160, {5}, 14, 0, 6, 5 * 2160.0},
        layout_case{"mp2_six_units_lost", 0xC0, kMp2_192, 576, 2160, {5}, 14, 0, 6, 5 * 2160.0 * 6,
                    -1, "audio pts gap =        0.8\n"},
        layout_case{"mp2_unit_without_pts", 0xC0, kMp2_384, 1152, 2160, {2}, 14, 0, -1, 0, 5,
                    "pes_pts: Tried to get PTS, but none available\n"},
        layout_case{"ac3_448k_one_frame_per_unit", 0xBD, kAc3_448, 1792, 2880, {1}, 16},
        layout_case{"ac3_384k_several_frames_per_unit", 0xBD, kAc3_384, 1536, 2880, {3, 2}, 10},
        layout_case{"ac3_640k_frames_longer_than_a_packet", 0xBD, kAc3_640, 2560, 2880, {3, 1, 2}, 12},
        layout_case{"ac3_640k_units_begin_inside_a_frame", 0xBD, kAc3_640, 2560, 2880, {2}, 10, 700},
        // The 8th packet (at byte 14112) holds no frame start, and the next frame begins 2 bytes
        // after its stamped room.
        layout_case{"ac3_576k_frame_begins_in_the_pts_room", 0xBD, kAc3_576, 2304, 2880, {1}, 12, 0, -1, 0, -1, "",
                    true}),
    [](const testing::TestParamInfo<layout_case>& info) { return std::string(info.param.name); });

// BUG (src/mux/audio_packer.cpp, take_first_audio_unit, the loop "while (unit.pts - pts_offset <=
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

// --- a file boundary: the tail completes the frame, the next file's first packet begins at the
// next frame and carries what the decoder buffer takes at once ---

struct first_of_file_case {
  const char* name;
  int32_t buffer_room;
  size_t payload;  // bytes the packet carries
  bool padded;     // a padding stream fills the pack behind it
};
void PrintTo(const first_of_file_case& c, std::ostream* os) { *os << c.name; }

class AudioFileBoundary : public testing::TestWithParam<first_of_file_case> {};

TEST_P(AudioFileBoundary, TailThenFirstPacketCutToTheRoom) {
  const first_of_file_case& c = GetParam();
  // Three units of ten 576-byte frames (24 ms, 2160 ticks each), back to back.
  std::vector<audio_unit> units;
  bytes all;
  for (int i = 0; i < 3; ++i) {
    units.push_back({mpeg_audio_payload(5760, 0, static_cast<uint8_t>(7 * i)), static_cast<uint64_t>(kBase + 21600.0 * i)});
    append(all, units.back().payload);
  }
  audio_stream s(0xC0, units);
  check_audio_packet(s.next(), 0xC0);  // bytes 0 .. 2019: the fourth frame is in progress

  audio_packer& packer = s.packer();
  int32_t tail = packer.bytes_to_frame_end();
  ASSERT_EQ(tail, 4 * 576 - 2020);
  pack_buffer pack = fresh_pack();
  packer.fill_tail(pack, tail);
  EXPECT_EQ(tail, 0);
  EXPECT_EQ(pack.load.payload, 4 * 576 - 2020);

  pack = fresh_pack();
  packer.fill_first_pack(pack, c.buffer_room);
  EXPECT_EQ(pack.cursor, 2048);
  pes_view pes = parse_pes(pack.bytes + 14, 2034);
  EXPECT_TRUE(pes.start_code);
  EXPECT_EQ(pes.sid, 0xC0);
  // The fifth frame begins the packet and gives it its PTS.
  EXPECT_EQ(pes.pts, static_cast<uint64_t>(18001 + 4 * 2160));
  EXPECT_EQ(static_cast<size_t>(pes.length), 8 + c.payload);
  EXPECT_TRUE(slice(pes.payload, 0, c.payload) == slice(all, 4 * 576, 4 * 576 + c.payload));
  EXPECT_EQ(pack.load.payload, static_cast<int32_t>(c.payload));
  const size_t end = 14 + 14 + c.payload;
  if (c.padded) {
    const uint8_t* padding = pack.bytes + end;
    EXPECT_EQ(hex(padding, 4), "00 00 01 BE");
    EXPECT_EQ(static_cast<size_t>(padding[4] * 256 + padding[5]) + 6, 2048 - end);
  } else {
    EXPECT_EQ(end, 2048u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, AudioFileBoundary,
    testing::Values(first_of_file_case{"cut_to_the_room", 700, 700, true},
                    first_of_file_case{"at_least_a_few_hundred_bytes", 40, 256, true},
                    first_of_file_case{"padding_needs_its_header", 2017, 2014, true},
                    first_of_file_case{"room_for_a_whole_packet", 5000, 2020, false}),
    [](const testing::TestParamInfo<first_of_file_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test

