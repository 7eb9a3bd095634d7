// The separate-stream writers ("-pes" and "-raw") over channels fed from memory: the chunks they
// hand out, where a stream's first chunk begins, and that nothing is handed out before the unit
// after the current one is indexed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fed_stream.h"
#include "output/pes_writer.h"
#include "output/raw_audio_writer.h"

namespace quorix_test {
namespace {

constexpr uint8_t kSequence = 0xB3, kGop = 0xB8, kPicture = 0x00;
constexpr uint64_t kP0 = 900000;

struct chunk {
  int32_t size;
  bytes data;
};

chunk pes_chunk(pes_writer& s) {
  bytes out(65536, 0xEE);
  int32_t n = s.write_pes(out.data());
  return {n, slice(out, 0, static_cast<size_t>(n > 0 ? n : 0))};
}

chunk raw_chunk(raw_audio_writer& s) {
  bytes out(65536, 0xEE);
  int32_t n = s.write_raw_audio(out.data());
  return {n, slice(out, 0, static_cast<size_t>(n > 0 ? n : 0))};
}

// One packet of the separate-stream output, checked whole: its size, every header field, payload.
void expect_packet(const chunk& c, uint8_t sid, std::optional<uint64_t> pts, const bytes& payload) {
  const size_t header = pts ? 14 : 9;
  ASSERT_EQ(c.size, static_cast<int32_t>(header + payload.size()));
  pes_view v = parse_pes(c.data.data(), c.data.size());
  EXPECT_TRUE(v.start_code);
  EXPECT_EQ(v.sid, sid);
  EXPECT_EQ(v.length, c.size - 6);
  EXPECT_EQ(v.flags1, 0x80);
  EXPECT_EQ(v.flags2, pts ? 0x80 : 0x00);
  EXPECT_EQ(v.header_data_length, pts ? 5 : 0);
  EXPECT_EQ(v.pts, pts);
  EXPECT_TRUE(v.pts_field_ok);
  EXPECT_TRUE(v.payload == payload) << "payload differs";
}

bytes closing_video_packet(uint64_t pts) { return pes_packet(0xE0, pts, video_unit(kPicture, 40, 99)); }

TEST(WritePes, VideoUnitLongerThanOnePacketSplitsAndOnlyTheFirstHasThePts) {
  const bytes u0 = video_unit(kSequence, 100000, 1);
  const bytes u1 = video_unit(kPicture, 2000, 2);
  const bytes u2 = video_unit(kPicture, 1000, 3);
  // u0's packet is unbounded (PES_packet_length 0); the type is detected from the stream.
  fed_stream fed(kind_detect, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, kP0 + 3600, u1),
                                    pes_packet(0xE0, kP0 + 7200, u2), closing_video_packet(kP0 + 10800)}));
  fed.wait_for_units(3);
  pes_writer s(fed.stream());
  chunk first = pes_chunk(s);
  ASSERT_EQ(first.size, 65535);
  EXPECT_EQ(first.data[4] * 256 + first.data[5], 65529);
  expect_packet(first, 0xE0, kP0, slice(u0, 0, 65521));
  chunk second = pes_chunk(s);
  ASSERT_EQ(second.size, 34488);
  EXPECT_EQ(second.data[4] * 256 + second.data[5], 34482);
  expect_packet(second, 0xE0, std::nullopt, slice(u0, 65521, 100000));
  expect_packet(pes_chunk(s), 0xE0, kP0 + 3600, u1);
  expect_packet(pes_chunk(s), 0xE0, kP0 + 7200, u2);
  EXPECT_EQ(pes_chunk(s).size, 0);
}

TEST(WritePes, NothingWhileOnlyOneUnitIsIndexed) {
  const bytes u0 = video_unit(kSequence, 3000, 1);
  const bytes u1 = video_unit(kPicture, 2000, 2);
  // u1's packet is not followed by another header yet, so only u0 is indexed.
  fed_stream fed(kind_video, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, kP0 + 3600, u1)}));
  pes_writer s(fed.stream());
  ASSERT_EQ(fed.stream().list->count(), 1);
  EXPECT_EQ(pes_chunk(s).size, 0);
  EXPECT_EQ(pes_chunk(s).size, 0);
  fed.feed(closing_video_packet(kP0 + 7200));
  fed.wait_for_units(2);
  // Nothing was consumed by the empty calls.
  expect_packet(pes_chunk(s), 0xE0, kP0, u0);
  chunk next = pes_chunk(s);
  pes_view v = parse_pes(next.data.data(), next.data.size());
  EXPECT_EQ(v.pts, kP0 + 3600);
  ASSERT_GE(v.payload.size(), u1.size());
  EXPECT_TRUE(slice(v.payload, 0, u1.size()) == u1);
  EXPECT_EQ(pes_chunk(s).size, 0);
}

TEST(WritePes, FirstVideoPacketBeginsWithASequenceHeader) {
  const bytes gop = video_unit(kGop, 800, 1);
  const bytes picture = video_unit(kPicture, 900, 2);
  const bytes sequence = video_unit(kSequence, 1000, 3);
  const bytes after = video_unit(kPicture, 1100, 4);
  fed_stream fed(kind_video, join({pes_packet(0xE0, kP0, gop), pes_packet(0xE0, kP0 + 3600, picture),
                                   pes_packet(0xE0, kP0 + 7200, sequence), pes_packet(0xE0, kP0 + 10800, after),
                                   closing_video_packet(kP0 + 14400)}));
  fed.wait_for_units(2);
  pes_writer s(fed.stream());
  expect_packet(pes_chunk(s), 0xE0, kP0 + 7200, sequence);
  expect_packet(pes_chunk(s), 0xE0, kP0 + 10800, after);
}

// A unit whose PES header had no PTS (indexed with pts -1) gets a packet without PTS; the
// continuation packets of a picture split over several PES packets are such units. (Until 49398ac
// its packet got the PTS field clamped to 0.)
TEST(WritePes, VideoUnitReceivedWithoutPtsGetsNoPts) {
  const bytes u0 = video_unit(kSequence, 1000, 1);
  const bytes u1 = video_unit(0x01, 1200, 2);  // slice start code: the rest of the picture
  const bytes u2 = video_unit(kPicture, 900, 3);
  fed_stream fed(kind_video, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, std::nullopt, u1),
                                   pes_packet(0xE0, kP0 + 3600, u2), closing_video_packet(kP0 + 7200)}));
  fed.wait_for_units(3);
  pes_writer s(fed.stream());
  expect_packet(pes_chunk(s), 0xE0, kP0, u0);
  chunk second = pes_chunk(s);
  pes_view v = parse_pes(second.data.data(), second.data.size());
  EXPECT_EQ(v.flags2, 0x00) << "PTS written: " << (v.pts ? std::to_string(*v.pts) : "none");
  expect_packet(second, 0xE0, std::nullopt, u1);
  expect_packet(pes_chunk(s), 0xE0, kP0 + 3600, u2);
}

TEST(WritePes, MpegAudioStartsAtTheFirstFrameWithThePtsMoved) {
  const std::vector<timed_payload> units = {{mpeg_audio_payload(1000, 2, 1), kP0},
                                            {mpeg_audio_payload(1200, 0, 2), kP0 + 3000},
                                            {mpeg_audio_payload(800, 0, 3), kP0 + 6600}};
  fed_stream fed(kind_detect, audio_pes_stream(0xC0, units));
  fed.wait_for_units(3);
  pes_writer s(fed.stream());
  // Two bytes before the frame at the default 3.75 ticks per byte: kP0 + 7.5, written as kP0 + 7.
  expect_packet(pes_chunk(s), 0xC0, kP0 + 7, slice(units[0].payload, 2, 1000));
  expect_packet(pes_chunk(s), 0xC0, kP0 + 3000, units[1].payload);
  expect_packet(pes_chunk(s), 0xC0, kP0 + 6600, units[2].payload);
  EXPECT_EQ(pes_chunk(s).size, 0);
}

// AC-3 payload that happens to contain an MPEG audio frame start two bytes in.
bytes ac3_like(size_t size, uint8_t seed) { return join({{0x0B, 0x77, 0xFF, 0xFC}, filler(size - 4, seed)}); }

TEST(WritePes, PrivateStreamPayloadIsWrittenWholeWithoutSubstreamHeader) {
  const std::vector<timed_payload> units = {{ac3_like(1500, 1), kP0}, {ac3_like(1500, 2), kP0 + 2880}};
  fed_stream fed(kind_detect, audio_pes_stream(0xBD, units));
  fed.wait_for_units(2);
  pes_writer s(fed.stream());
  expect_packet(pes_chunk(s), 0xBD, kP0, units[0].payload);
  expect_packet(pes_chunk(s), 0xBD, kP0 + 2880, units[1].payload);
}

TEST(WriteRawAudio, MpegPayloadBackToBackFromTheFirstFrame) {
  const std::vector<timed_payload> units = {{mpeg_audio_payload(1000, 3, 1), kP0},
                                            {mpeg_audio_payload(1500, 1, 2), kP0 + 3000},
                                            {mpeg_audio_payload(800, 0, 3), kP0 + 7500}};
  fed_stream fed(kind_audio, audio_pes_stream(0xC0, units));
  fed.wait_for_units(3);
  raw_audio_writer s(fed.stream());
  // One chunk per unit; only the first unit loses the bytes before its frame start.
  chunk a = raw_chunk(s);
  EXPECT_TRUE(a.data == slice(units[0].payload, 3, 1000)) << a.size;
  chunk b = raw_chunk(s);
  EXPECT_TRUE(b.data == units[1].payload) << b.size;
  chunk c = raw_chunk(s);
  EXPECT_TRUE(c.data == units[2].payload) << c.size;
  EXPECT_EQ(raw_chunk(s).size, 0);
}

TEST(WriteRawAudio, PrivateStreamFromTheFirstPayloadByte) {
  const std::vector<timed_payload> units = {{ac3_like(1500, 1), kP0}, {ac3_like(1700, 2), kP0 + 2880}};
  fed_stream fed(kind_audio, audio_pes_stream(0xBD, units));
  fed.wait_for_units(2);
  raw_audio_writer s(fed.stream());
  chunk a = raw_chunk(s);
  EXPECT_TRUE(a.data == units[0].payload) << a.size;
  chunk b = raw_chunk(s);
  EXPECT_TRUE(b.data == units[1].payload) << b.size;
  EXPECT_EQ(raw_chunk(s).size, 0);
}

}  // namespace
}  // namespace quorix_test
