// Video pack filling over hand-built PES: where units begin in packs, which PTS a packet carries,
// and the SCR each pack asks for. The scanner indexes one unit per PES packet, from the first
// start code of its payload up to the next video PES header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fed_stream.h"
#include "mux/pack_header.h"
#include "mux/system_header.h"

namespace quorix_test {
namespace {

constexpr uint8_t kSequence = 0xB3, kGop = 0xB8, kPicture = 0x00;
constexpr uint64_t kP0 = 900000;
// Time base as the multiplexer sets it: first PTS - 18000 - 1, so the first PTS comes out as 18001.
constexpr double kOffset = kP0 - 18001.0;
// 2048 bytes at 1,260,000 bytes per second, in 90 kHz ticks.
constexpr double kPackTicks = 2048.0 * 90000.0 / 1260000.0;
constexpr int kPayloadWithPts = 2048 - 14 - 14;     // 2020
constexpr int kPayloadWithoutPts = 2048 - 14 - 9;  // 2025
constexpr uint64_t kWrap = uint64_t{1} << 33;

struct unit_plan {
  uint8_t code;
  size_t size;
  std::optional<uint64_t> pts;
};

// A video stream of one PES packet per unit, then a closing packet that lets the last unit count.
class video_stream {
 public:
  explicit video_stream(const std::vector<unit_plan>& plans, double offset = kOffset) {
    bytes stream;
    uint64_t last_pts = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
      units_.push_back(video_unit(plans[i].code, plans[i].size, static_cast<uint8_t>(17 * i + 3)));
      append(stream, pes_packet(0xE0, plans[i].pts, units_.back()));
      if (plans[i].pts) last_pts = *plans[i].pts;
    }
    append(stream, pes_packet(0xE0, (last_pts + 3600) % kWrap, video_unit(kPicture, 40, 99)));
    fed_ = std::make_unique<fed_stream>(stream_kind::video, std::move(stream));
    fed_->video().set_time_base(offset);
  }
  video_packer& packer() { return fed_->video(); }
  const bytes& unit(size_t i) const { return units_[i]; }
  pack_buffer next(int system_header_bytes = 0) { return filled_pack(packer(), system_header_bytes); }

 private:
  std::vector<bytes> units_;
  std::unique_ptr<fed_stream> fed_;
};

// The PES packet of a video pack, checked field by field against what the pack must hold.
void expect_video_packet(const pack_buffer& pack, std::optional<uint64_t> pts, bool sequence_start,
                         const bytes& payload, int cursor = 14) {
  EXPECT_EQ(pack.cursor, 2048);
  EXPECT_EQ(pack.length, 2048);
  pes_view v = parse_pes(pack.bytes + cursor, static_cast<size_t>(2048 - cursor));
  EXPECT_TRUE(v.start_code) << hex(pack.bytes + cursor, 4);
  EXPECT_EQ(v.sid, 0xE0);
  EXPECT_EQ(v.length, 2048 - cursor - 6);
  EXPECT_EQ(v.flags1, sequence_start ? 0x84 : 0x80);
  if (pts) {
    EXPECT_EQ(v.flags2, 0x80);
    EXPECT_EQ(v.header_data_length, 5);
    EXPECT_EQ(v.pts, pts);
    EXPECT_TRUE(v.pts_field_ok) << hex(pack.bytes + cursor + 9, 5);
  } else {
    EXPECT_EQ(v.flags2, 0x00);
    EXPECT_EQ(v.header_data_length, 0);
  }
  ASSERT_EQ(v.payload.size(), payload.size());
  EXPECT_TRUE(v.payload == payload) << "payload differs";
}

bytes zeros(size_t n) { return bytes(n, 0); }

TEST(VideoFill, FirstPackStartsTheSequenceHeaderUnitAndNextPackAdvancesScrByOnePackTime) {
  video_stream s({{kSequence, 3000, kP0}, {kPicture, 3000, kP0 + 3600}, {kPicture, 3000, kP0 + 7200}});
  pack_buffer first = s.next();
  EXPECT_EQ(first.unit_kind, 1);
  EXPECT_DOUBLE_EQ(first.scr, kP0 - kOffset - 18000);
  expect_video_packet(first, 18001, true, slice(s.unit(0), 0, kPayloadWithPts));
  // Filling leaves the pack header as init_pack_header wrote it.
  pack_buffer header_only = fresh_pack();
  EXPECT_EQ(hex(first.bytes, 14), hex(header_only.bytes, 14));

  // The rest of unit 0, then unit 1 begins with 1045 bytes left: its PTS goes in, the 980 bytes
  // already copied move five bytes on.
  pack_buffer second = s.next();
  EXPECT_EQ(second.unit_kind, 0);
  EXPECT_DOUBLE_EQ(second.scr, first.scr + kPackTicks);
  expect_video_packet(second, 21601, false, join({slice(s.unit(0), 2020, 3000), slice(s.unit(1), 0, 1040)}));
}

TEST(VideoFill, SystemHeaderShortensTheFirstPacket) {
  system_header header;
  begin_system_header(header, 3);
  add_audio_entry(header, 0xBD);
  add_audio_entry(header, 0xC0);
  ASSERT_EQ(header.length, 21);
  video_stream s({{kSequence, 3000, kP0}, {kPicture, 3000, kP0 + 3600}});
  pack_buffer pack = fresh_pack();
  std::memcpy(pack.bytes + 14, header.bytes, 21);
  pack.cursor = 35;
  s.packer().fill_pack(pack);
  EXPECT_EQ(hex(pack.bytes + 14, 21), hex(header.bytes, 21));
  expect_video_packet(pack, 18001, true, slice(s.unit(0), 0, 2048 - 35 - 14), 35);
}

// A unit that begins in the second pack, `tail` bytes before its end; the second pack began in
// the middle of unit 0, so its packet had no PTS yet.
enum class outcome {
  next_packet_without_pts,  // unit begins the third packet, which has no PTS
  zeros_then_pts,           // the tail becomes zeros; the third packet begins the unit with its PTS
  pts_inserted,             // the second packet gets the unit's PTS, tail - 5 bytes of the unit follow
  new_sequence_pack,        // tail zeros; the third pack begins the sequence header with SCR from its PTS
};

struct tail_case {
  const char* name;
  uint8_t code;
  int tail;
  outcome expected;
};
void PrintTo(const tail_case& c, std::ostream* os) { *os << c.name; }

class VideoUnitNearPacketEnd : public testing::TestWithParam<tail_case> {};

TEST_P(VideoUnitNearPacketEnd, BeginsWhereTheRuleSays) {
  const tail_case& c = GetParam();
  const size_t first_size = kPayloadWithPts + kPayloadWithoutPts - c.tail;
  video_stream s({{kSequence, first_size, kP0}, {c.code, 5000, kP0 + 3600}, {kPicture, 3000, kP0 + 7200}});
  const bytes& u0 = s.unit(0);
  const bytes& u1 = s.unit(1);
  pack_buffer p1 = s.next();
  expect_video_packet(p1, 18001, true, slice(u0, 0, kPayloadWithPts));
  pack_buffer p2 = s.next();
  pack_buffer p3 = s.next();
  EXPECT_EQ(p2.unit_kind, 0);
  EXPECT_DOUBLE_EQ(p2.scr, 1 + kPackTicks);
  const bytes rest_of_u0 = slice(u0, kPayloadWithPts, first_size);
  const size_t tail = static_cast<size_t>(c.tail);
  switch (c.expected) {
    case outcome::next_packet_without_pts:
      expect_video_packet(p2, std::nullopt, false, rest_of_u0);
      expect_video_packet(p3, std::nullopt, false, slice(u1, 0, kPayloadWithoutPts));
      EXPECT_EQ(p3.unit_kind, 0);
      EXPECT_DOUBLE_EQ(p3.scr, 1 + 2 * kPackTicks);
      break;
    case outcome::zeros_then_pts:
      expect_video_packet(p2, std::nullopt, false, join({rest_of_u0, zeros(tail)}));
      expect_video_packet(p3, 21601, false, slice(u1, 0, kPayloadWithPts));
      EXPECT_EQ(p3.unit_kind, 0);
      EXPECT_DOUBLE_EQ(p3.scr, 1 + 2 * kPackTicks);
      break;
    case outcome::pts_inserted:
      expect_video_packet(p2, 21601, false, join({rest_of_u0, slice(u1, 0, tail - 5)}));
      expect_video_packet(p3, std::nullopt, false, slice(u1, tail - 5, tail - 5 + kPayloadWithoutPts));
      EXPECT_DOUBLE_EQ(p3.scr, 1 + 2 * kPackTicks);
      break;
    case outcome::new_sequence_pack:
      expect_video_packet(p2, std::nullopt, false, join({rest_of_u0, zeros(tail)}));
      expect_video_packet(p3, 21601, true, slice(u1, 0, kPayloadWithPts));
      EXPECT_EQ(p3.unit_kind, 1);
      EXPECT_DOUBLE_EQ(p3.scr, kP0 + 3600 - kOffset - 18000);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tails, VideoUnitNearPacketEnd,
    testing::Values(tail_case{"picture_at_0", kPicture, 0, outcome::next_packet_without_pts},
                    tail_case{"gop_at_0", kGop, 0, outcome::next_packet_without_pts},
                    tail_case{"picture_at_1", kPicture, 1, outcome::zeros_then_pts},
                    tail_case{"picture_at_29", kPicture, 29, outcome::zeros_then_pts},
                    tail_case{"gop_at_29", kGop, 29, outcome::zeros_then_pts},
                    tail_case{"picture_at_30", kPicture, 30, outcome::pts_inserted},
                    tail_case{"gop_at_30", kGop, 30, outcome::pts_inserted},
                    tail_case{"picture_at_31", kPicture, 31, outcome::pts_inserted},
                    tail_case{"picture_at_1000", kPicture, 1000, outcome::pts_inserted},
                    tail_case{"sequence_at_0", kSequence, 0, outcome::new_sequence_pack},
                    tail_case{"sequence_at_29", kSequence, 29, outcome::new_sequence_pack},
                    tail_case{"sequence_at_30", kSequence, 30, outcome::new_sequence_pack},
                    tail_case{"sequence_at_1000", kSequence, 1000, outcome::new_sequence_pack}),
    [](const testing::TestParamInfo<tail_case>& info) { return std::string(info.param.name); });

TEST(VideoFill, OnlyTheFirstUnitBeginningInAPacketGivesItsPts) {
  video_stream s({{kSequence, 2100, kP0},
                  {kPicture, 100, kP0 + 3600},
                  {kPicture, 100, kP0 + 7200},
                  {kPicture, 5000, kP0 + 10800}});
  s.next();
  pack_buffer p2 = s.next();
  expect_video_packet(p2, 21601, false,
                      join({slice(s.unit(0), 2020, 2100), s.unit(1), s.unit(2), slice(s.unit(3), 0, 1740)}));
}

struct gap_case {
  const char* name;
  double delta;  // PTS step from the first sequence header to the second
  const char* message;
};
void PrintTo(const gap_case& c, std::ostream* os) { *os << c.name; }

class VideoSequenceHeaderGap : public testing::TestWithParam<gap_case> {};

TEST_P(VideoSequenceHeaderGap, WarnsBeyondOneSecondAndRebasesScr) {
  const gap_case& c = GetParam();
  const uint64_t p0 = 9000000;
  const double offset = p0 - 18001.0;
  const uint64_t p1 = static_cast<uint64_t>(p0 + c.delta);
  video_stream s({{kSequence, 500, p0}, {kSequence, 3000, p1}, {kPicture, 3000, p1 + 3600}}, offset);
  testing::internal::CaptureStderr();
  pack_buffer p1_pack = s.next();
  pack_buffer p2_pack = s.next();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  // The sequence header beginning after 500 bytes zeroes the rest of the first packet.
  expect_video_packet(p1_pack, 18001, true, join({s.unit(0), zeros(kPayloadWithPts - 500)}));
  EXPECT_EQ(p2_pack.unit_kind, 1);
  EXPECT_DOUBLE_EQ(p2_pack.scr, p1 - offset - 18000);
  expect_video_packet(p2_pack, p1 - p0 + 18001, true, slice(s.unit(1), 0, kPayloadWithPts));
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, VideoSequenceHeaderGap,
    testing::Values(gap_case{"normal_step", 3600, ""}, gap_case{"exactly_one_second", 90000, ""},
                    gap_case{"just_over_one_second", 90001, "video pts gap =        1.0 s\n"},
                    gap_case{"backwards", -18000, ""}),
    [](const testing::TestParamInfo<gap_case>& info) { return std::string(info.param.name); });

// A sequence header more than one second off its course (one group of pictures after the last)
// is held back: its pack carries the time stamp that its course gives, and the SCR follows it as at
// every sequence header. The next unit decides: on the held one's new course the jump is followed,
// back on the old course it was an outlier; either way that unit comes out on the stream's own
// course, as the held one did, and one warning line says which.
struct jump_case {
  const char* name;
  double delta;     // of the second sequence header from its course
  bool persists;    // the unit after it keeps the new course
  const char* message;
};
void PrintTo(const jump_case& c, std::ostream* os) { *os << c.name; }

class VideoPtsJump : public testing::TestWithParam<jump_case> {};

TEST_P(VideoPtsJump, HoldsTheDepartureAndGoesOnOnCourse) {
  const jump_case& c = GetParam();
  const uint64_t p0 = 1000000000;  // far enough from 0 for a jump back of an hour
  const double offset = p0 - 18001.0;
  const uint64_t held = static_cast<uint64_t>(p0 + 3600 + c.delta);
  const uint64_t after = static_cast<uint64_t>(p0 + 7200 + (c.persists ? c.delta : 0));
  video_stream s({{kSequence, 500, p0}, {kSequence, 3000, held}, {kPicture, 3000, after}}, offset);
  testing::internal::CaptureStderr();
  pack_buffer first = s.next();
  pack_buffer second = s.next();
  pack_buffer third = s.next();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  EXPECT_EQ(second.unit_kind, 1);
  EXPECT_DOUBLE_EQ(first.scr, 1);
  EXPECT_DOUBLE_EQ(second.scr, 3601);
  expect_video_packet(second, 18001 + 3600, true, slice(s.unit(1), 0, kPayloadWithPts));
  expect_video_packet(third, 18001 + 7200, false,
                      join({slice(s.unit(1), kPayloadWithPts, 3000), slice(s.unit(2), 0, 2020 - 980)}));
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, VideoPtsJump,
    testing::Values(jump_case{"two_seconds", 180000, true, "video pts jump =        2.0 s, followed\n"},
                    jump_case{"hundred_seconds", 9000000, true, "video pts jump =      100.0 s, followed\n"},
                    jump_case{"back_just_over_a_second", -90001, true, "video pts jump =       -1.0 s, followed\n"},
                    jump_case{"back_an_hour", -324000000, true, "video pts jump =    -3600.0 s, followed\n"},
                    jump_case{"outlier_ten_seconds", 900000, false, "video pts outlier =       10.0 s, ignored\n"},
                    jump_case{"outlier_back", -900000, false, "video pts outlier =      -10.0 s, ignored\n"}),
    [](const testing::TestParamInfo<jump_case>& info) { return std::string(info.param.name); });

TEST(VideoFill, PtsWrapMovesTheTimeBaseSoOutputKeepsRising) {
  const uint64_t p0 = kWrap - 5000;
  const double offset = p0 - 18001.0;  // above 2^32
  video_stream s({{kSequence, 2100, p0},
                  {kPicture, 2000, p0 + 3600},
                  {kPicture, 3000, (p0 + 7200) % kWrap},   // 2200: wrapped
                  {kSequence, 3000, (p0 + 10800) % kWrap},
                  {kPicture, 3000, (p0 + 14400) % kWrap}},
                 offset);
  pack_buffer p1 = s.next();
  pack_buffer p2 = s.next();
  pack_buffer p3 = s.next();
  pack_buffer p4 = s.next();
  pack_buffer p5 = s.next();
  expect_video_packet(p1, 18001, true, slice(s.unit(0), 0, 2020));
  expect_video_packet(p2, 21601, false, join({slice(s.unit(0), 2020, 2100), slice(s.unit(1), 0, 1940)}));
  expect_video_packet(p3, 25201, false, join({slice(s.unit(1), 1940, 2000), slice(s.unit(2), 0, 1960)}));
  expect_video_packet(p4, std::nullopt, false, join({slice(s.unit(2), 1960, 3000), zeros(2025 - 1040)}));
  expect_video_packet(p5, 28801, true, slice(s.unit(3), 0, 2020));
  EXPECT_DOUBLE_EQ(p4.scr, 1 + 3 * kPackTicks);
  EXPECT_DOUBLE_EQ(p5.scr, 10801);
}

// A unit whose PES header carried no PTS (indexed with pts -1) gets no PTS, and no later unit's
// PTS may go into the packet it begins in either. Such units are common: the continuation PES
// packets of a picture split over several packets carry no PTS, and their first slice start code
// begins a unit. (Until 49398ac filling wrote fill_pes_pts(header, -1 - pts_offset): PTS 0.)
TEST(VideoFill, UnitReceivedWithoutPtsGetsNoMadeUpPts) {
  video_stream s({{kSequence, 2100, kP0}, {kPicture, 500, std::nullopt}, {kPicture, 3000, kP0 + 7200}});
  s.next();
  pack_buffer p2 = s.next();
  pes_view v = parse_pes(p2.bytes + 14, 2034);
  EXPECT_EQ(v.flags2, 0x00) << "PTS written: " << (v.pts ? std::to_string(*v.pts) : "none");
  expect_video_packet(p2, std::nullopt, false,
                      join({slice(s.unit(0), 2020, 2100), s.unit(1), slice(s.unit(2), 0, 2025 - 80 - 500)}));
}

// The pts -1 of a unit received without PTS is no wrapped PTS: the time base stays. (Until 49398ac
// the wrap test "unit.pts < 200000 && pts_offset > 2^32" moved it by 2^33; the next sequence header
// then asked for an SCR 2^33 too high, printed a "video pts gap" of 95443.8 s, and the multiplexer,
// which never selects packs with an SCR of 2^33 or more, stopped writing video.)
TEST(VideoFill, UnitWithoutPtsIsNoWrap) {
  const uint64_t p0 = kWrap - 1000000;
  const double offset = p0 - 18001.0;  // above 2^32, as for any recording that starts late in the PTS range
  video_stream s({{kSequence, 2100, p0}, {kPicture, 500, std::nullopt}, {kSequence, 3000, p0 + 7200},
                  {kPicture, 3000, p0 + 10800}},
                 offset);
  testing::internal::CaptureStderr();
  s.next();
  s.next();
  pack_buffer p3 = s.next();
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages.find("video pts gap"), std::string::npos) << messages;
  EXPECT_EQ(p3.unit_kind, 1);
  EXPECT_DOUBLE_EQ(p3.scr, 7201);
}

// A sequence header received without PTS still begins a pack with a PTS: the one its course gives
// (one group of pictures after the last sequence header, here one frame), and its SCR follows from
// it as at every sequence header; a unit beginning later in the packet adds no PTS of its own.
TEST(VideoFill, SequenceHeaderWithoutPtsIsStampedFromItsCourse) {
  // From before the scanner starts: it warns of the packet without PTS when it indexes it, which
  // it has done by the time the second pack holds the unit. The packing itself adds no line.
  testing::internal::CaptureStderr();
  video_stream s({{kSequence, 500, kP0}, {kSequence, 600, std::nullopt}, {kPicture, 3000, kP0 + 7200}});
  pack_buffer p1 = s.next();
  pack_buffer p2 = s.next();
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, "pes_pts: Tried to get PTS, but none available\n");
  expect_video_packet(p1, 18001, true, join({s.unit(0), zeros(kPayloadWithPts - 500)}));
  EXPECT_EQ(p2.unit_kind, 1);
  EXPECT_DOUBLE_EQ(p2.scr, 3601);
  expect_video_packet(p2, 18001 + 3600, true, join({s.unit(1), slice(s.unit(2), 0, kPayloadWithPts - 600)}));
}

// A received DTS goes with its PTS into the packet that carries the PTS, moved by the same time
// base: at the start of a packet, or inserted where the unit begins in it. One further than a
// second before its PTS is no decoding delay and is left out.
struct dts_case {
  const char* name;
  std::optional<uint64_t> lead;  // of the picture that begins in the second packet
  bool written;
};
void PrintTo(const dts_case& c, std::ostream* os) { *os << c.name; }

class VideoDts : public testing::TestWithParam<dts_case> {};

TEST_P(VideoDts, GoesWithItsPts) {
  const dts_case& c = GetParam();
  constexpr size_t kFirstPayload = 2034 - 19;  // with PTS and DTS
  const bytes seq = video_unit(kSequence, kFirstPayload + 500, 5), picture = video_unit(kPicture, 4000, 6);
  const uint64_t picture_pts = kP0 + 10800;
  bytes stream = pes_packet_with_dts(0xE0, kP0, kP0 - 3600, seq);
  append(stream, c.lead ? pes_packet_with_dts(0xE0, picture_pts, picture_pts - *c.lead, picture)
                        : pes_packet(0xE0, picture_pts, picture));
  append(stream, pes_packet(0xE0, kP0 + 14400, video_unit(kPicture, 40, 9)));
  fed_stream fed(stream_kind::video, stream);
  // A time base 100000 ticks lower than usual, so that a DTS a second early stays above 0.
  constexpr double kLowOffset = kOffset - 100000;
  fed.video().set_time_base(kLowOffset);
  fed.wait_for_units(1);
  // The scanner keeps the received DTS with the unit.
  EXPECT_EQ(fed.stream().list().getelem().dts, static_cast<double>(kP0 - 3600));

  pes_view first = parse_pes(filled_pack(fed.video()).bytes + 14, 2034);
  EXPECT_EQ(first.flags2, 0xC0);
  EXPECT_EQ(first.header_data_length, 10);
  EXPECT_EQ(first.pts, 118001u);
  EXPECT_EQ(first.dts, 118001u - 3600);
  EXPECT_TRUE(first.pts_field_ok);
  EXPECT_TRUE(first.payload == slice(seq, 0, kFirstPayload));

  // The rest of the sequence unit, then the picture with its time stamps inserted in front.
  pes_view second = parse_pes(filled_pack(fed.video()).bytes + 14, 2034);
  const uint64_t out_pts = picture_pts - static_cast<uint64_t>(kLowOffset);
  EXPECT_EQ(second.pts, out_pts);
  EXPECT_TRUE(second.pts_field_ok);
  if (c.written) {
    EXPECT_EQ(second.flags2, 0xC0);
    EXPECT_EQ(second.header_data_length, 10);
    EXPECT_EQ(second.dts, out_pts - *c.lead);
  } else {
    EXPECT_EQ(second.flags2, 0x80);
    EXPECT_EQ(second.header_data_length, 5);
  }
  const size_t room = 2034 - 9 - second.header_data_length;
  EXPECT_TRUE(second.payload == join({slice(seq, kFirstPayload, seq.size()), slice(picture, 0, room - 500)}));
}

INSTANTIATE_TEST_SUITE_P(
    Leads, VideoDts,
    testing::Values(dts_case{"two_frames", 7200, true}, dts_case{"one_second", 90000, true},
                    dts_case{"over_a_second", 90001, false}, dts_case{"no_dts_received", std::nullopt, false}),
    [](const testing::TestParamInfo<dts_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
