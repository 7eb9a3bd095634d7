// The separate-stream writers ("-pes" and "-raw") over channels fed from memory: the chunks they
// hand out, where a stream's first chunk begins, that nothing is handed out before the unit
// after the current one is indexed, and that audio chunks end with whole frames.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fed_stream.h"
#include "streams/pes_writer.h"
#include "streams/raw_audio_writer.h"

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
  fed_stream fed(stream_kind::detect, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, kP0 + 3600, u1),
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
  fed_stream fed(stream_kind::video, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, kP0 + 3600, u1)}));
  pes_writer s(fed.stream());
  fed.stream().list().scan();
  ASSERT_EQ(fed.stream().list().count(), 1);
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
  fed_stream fed(stream_kind::video, join({pes_packet(0xE0, kP0, gop), pes_packet(0xE0, kP0 + 3600, picture),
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
  fed_stream fed(stream_kind::video, join({pes_packet(0xE0, kP0, u0), pes_packet(0xE0, std::nullopt, u1),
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

// Audio for the separate-stream writers: an elementary stream of whole frames cut into PES
// packets anywhere, so that frames run across packets, as a receiver may send them.
constexpr size_t kMpegFrame = 576, kAc3Frame = 1792;

// AC-3 at 448 kbit/s and 48 kHz (frmsizecod 30, bsid 8): 1792-byte frames, then filler.
bytes ac3_payload(size_t size) {
  bytes out;
  while (out.size() < size) {
    append(out, {0x0B, 0x77, 0x00, 0x00, 0x1E, 0x40});
    append(out, filler(kAc3Frame - 6, static_cast<uint8_t>(out.size())));
  }
  out.resize(size);
  return out;
}

struct audio_series_case {
  const char* name;
  bool raw;
  bool ac3;
};
void PrintTo(const audio_series_case& c, std::ostream* out) { *out << c.name; }

class SeriesAudio : public ::testing::TestWithParam<audio_series_case> {
 protected:
  // The payload bytes of the next chunk (a PES packet's payload with -pes), and its PTS.
  std::optional<bytes> next_payload(series_writer& w, std::optional<uint64_t>* pts = nullptr) {
    chunk c = GetParam().raw ? raw_chunk(static_cast<raw_audio_writer&>(w)) : pes_chunk(static_cast<pes_writer&>(w));
    if (c.size == 0) return std::nullopt;
    if (GetParam().raw) return c.data;
    pes_view v = parse_pes(c.data.data(), c.data.size());
    EXPECT_EQ(v.length, c.size - 6);
    if (pts != nullptr) *pts = v.pts;
    return v.payload;
  }
};

// Every chunk ends with a whole frame: the rest of the frame a unit ends in comes from the packet
// after it, which must be listed first. After a loss the listed units and what arrived after them
// follow, up to the last whole frame; the frame cut by the loss is left out.
TEST_P(SeriesAudio, EveryChunkEndsWithAWholeFrame) {
  const bool ac3 = GetParam().ac3;
  const size_t frame = ac3 ? kAc3Frame : kMpegFrame;
  const size_t junk = ac3 ? 0 : 2;  // MPEG audio: bytes before the first frame are left out
  const bytes es = ac3 ? ac3_payload(9000) : mpeg_audio_payload(9000, junk, 1);
  const uint8_t sid = ac3 ? 0xBD : 0xC0;
  // Packets at least a frame long: the rest of a frame comes from the one packet after it.
  const size_t cuts[] = {0, 2000, 4100, 6000, 8200};
  std::vector<timed_payload> units;
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) units.push_back({slice(es, cuts[i], cuts[i + 1]), kP0 + 3000 * i});
  // The last packet arrived in part: 500 of its 700 bytes.
  bytes stream;
  for (const timed_payload& u : units) append(stream, pes_packet(sid, u.pts, u.payload));
  append(stream, pes_header_only(sid, kP0 + 12000, 8 + 700, slice(es, cuts[4], cuts[4] + 500)));
  fed_stream fed(GetParam().raw ? stream_kind::audio : stream_kind::detect, stream);
  fed.wait_for_units(4);
  std::unique_ptr<series_writer> writer;
  if (GetParam().raw) {
    writer = std::make_unique<raw_audio_writer>(fed.stream());
  } else {
    writer = std::make_unique<pes_writer>(fed.stream());
  }
  series_writer& s = *writer;

  bytes written;
  std::vector<std::optional<uint64_t>> stamps;
  auto take_all = [&] {
    std::optional<uint64_t> pts;
    while (std::optional<bytes> payload = next_payload(s, &pts)) {
      append(written, *payload);
      stamps.push_back(pts);
      EXPECT_EQ(written.size() % frame, 0u) << "chunk " << stamps.size() << " ends inside a frame";
    }
  };
  take_all();
  // Units 0, 1 and 2 go while 3 is listed; unit 2's last frame ends in unit 3.
  const size_t listed_end = junk + (cuts[3] - junk + frame - 1) / frame * frame;
  EXPECT_TRUE(written == slice(es, junk, listed_end)) << written.size() << " bytes";
  EXPECT_EQ(stamps.size(), 3u);
  if (!GetParam().raw && !ac3) {
    // Two bytes before the frame at the default 3.75 ticks per byte: kP0 + 7.5, written as kP0 + 7.
    EXPECT_EQ(stamps[0], kP0 + 7);
    EXPECT_EQ(stamps[1], kP0 + 3000);
  }

  s.end_stream();
  take_all();
  const size_t arrived_end = cuts[4] + 500;
  const size_t whole_end = junk + (arrived_end - junk) / frame * frame;
  EXPECT_TRUE(written == slice(es, junk, whole_end)) << written.size() << " bytes of " << whole_end - junk;
  EXPECT_FALSE(next_payload(s).has_value());
}

const audio_series_case kSeriesAudioCases[] = {
    {"pes_mpeg_audio", false, false},
    {"pes_ac3", false, true},
    {"raw_mpeg_audio", true, false},
    {"raw_ac3", true, true},
};
INSTANTIATE_TEST_SUITE_P(Modes, SeriesAudio, ::testing::ValuesIn(kSeriesAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
