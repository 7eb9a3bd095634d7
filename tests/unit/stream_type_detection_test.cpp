// Stream type detection of a channel created with type 0: a video or audio PES header counts
// once the next header of the same id follows where its PES_packet_length says (up to 19 bytes
// later, with no other start code in between); an unbounded video header counts at once unless
// it is at position 0.
#include <gtest/gtest.h>

#include <vector>

#include "buffer_feeder.h"
#include "index/stream_type_detection.h"
#include "index/xlist.h"
#include "stream_kind_names.h"
#include "support/chunked_source.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using pes::Bytes;
using pes::cat;
using pes::filler;
using pes::PacketOptions;

Bytes packet(uint8_t id, size_t payload, unsigned seed = 0) { return pes::with_pts(id, 3003, filler(payload, seed)); }

// A confirmed pair of `id` packets: the type the stream should be taken for, when nothing before
// it counts.
Bytes pair(uint8_t id) { return cat({packet(id, 60, 1), packet(id, 60, 2)}); }

Bytes unbounded_video() { return pes::packet(0xE0, filler(30), PacketOptions{3003, 0, 0}); }

struct DetectionCase {
  const char* name;
  Bytes stream;
  stream_kind expected;
};

std::vector<DetectionCase> detection_cases() {
  const Bytes gap19 = pes::repeat(19, 0xFF);
  const Bytes gap20 = pes::repeat(20, 0xFF);
  return {
      {"MPEG audio pair from 0", pair(0xC0), stream_kind::audio},
      {"MPEG audio pair of the last id", pair(0xDF), stream_kind::audio},
      {"private stream 1 pair", pair(0xBD), stream_kind::audio},
      {"video pair", pair(0xE0), stream_kind::video},
      {"video pair of another video id", pair(0xEC), stream_kind::video},
      {"pair after junk and a sequence header", cat({filler(33), pes::sequence_header(), pair(0xC0)}), stream_kind::audio},
      {"unbounded video header after position 0", cat({filler(5), unbounded_video()}), stream_kind::video},
      {"unbounded video header at 0 is passed over", cat({unbounded_video(), pair(0xC0)}), stream_kind::audio},
      {"audio followed by a video header is passed over", cat({packet(0xC0, 40), pair(0xE0)}), stream_kind::video},
      {"video followed by an audio header is passed over", cat({packet(0xE0, 40), pair(0xBD)}), stream_kind::audio},
      {"audio followed by another audio id is passed over", cat({packet(0xC0, 40), packet(0xC1, 40), pair(0xE0)}),
       stream_kind::video},
      {"pairs of ids that are neither video nor audio are passed over",
       cat({pes::packet(0xBE, filler(30)), pes::packet(0xBE, filler(30)), pes::packet(0xBB, filler(30)),
            pes::packet(0xBB, filler(30)), pair(0xE0)}),
       stream_kind::video},
      // The second C0 heads a packet followed by video: only the first C0 can confirm audio.
      {"successor 19 bytes late", cat({packet(0xC0, 40), gap19, packet(0xC0, 40), pair(0xE0)}), stream_kind::audio},
      {"successor 20 bytes late", cat({packet(0xC0, 40), gap20, packet(0xC0, 40), pair(0xE0)}), stream_kind::video},
      {"another start code before the late successor",
       cat({packet(0xC0, 40), pes::repeat(5, 0xFF), pes::start_code(0xB5), pes::repeat(6, 0xFF), packet(0xC0, 40),
            pair(0xE0)}),
       stream_kind::video},
  };
}

// The type found when the bytes arrive in chunks of `chunk` bytes, detection running after each;
// stream_kind::detect while undecided.
stream_kind detected_in_chunks(const Bytes& bytes, size_t chunk) {
  support::chunked_source source(bytes, 65536);
  stream_type_detection detection;
  while (source.arrive(chunk)) {
    if (const auto type = detection.detect(source)) return *type;
  }
  return stream_kind::detect;
}

TEST(StreamTypeDetection, ConfirmedHeaderGivesTheStreamType) {
  for (const DetectionCase& c : detection_cases()) {
    SCOPED_TRACE(c.name);
    CBuffer buffer(65536);
    // Trailing filler: a rejected candidate's search for its successor has bytes to examine.
    const Bytes bytes = cat({c.stream, pes::repeat(64, 0xFF)});
    for (size_t chunk : {1, 2, 5, 16, 61}) EXPECT_EQ(detected_in_chunks(bytes, chunk), c.expected) << "chunks of " << chunk;
    ASSERT_TRUE(pes::write_now(buffer, bytes));
    testing::internal::CaptureStderr();  // the scanner that starts afterwards may warn
    {
      xlist list(buffer, stream_kind::detect);
      EXPECT_EQ(list.type(), c.expected);
    }
    testing::internal::GetCapturedStderr();
  }
}

// An unbounded video header is taken on its first 16 bytes: a detection that looked further would
// wait for bytes that never come and time out.
TEST(StreamTypeDetection, UnboundedVideoHeaderNeedsNothingBehindItsFirstSixteenBytes) {
  CBuffer buffer(65536);
  const Bytes stream = cat({filler(5), unbounded_video()});
  ASSERT_TRUE(pes::write_now(buffer, Bytes(stream.begin(), stream.begin() + 5 + 16)));
  xlist list(buffer, stream_kind::detect);
  EXPECT_EQ(list.type(), stream_kind::video);
}

// A header of length 0 (unbounded) beyond position 0 is confirmed as it stands, whatever its id:
// here an MPEG audio header decides before the video pair after it.
TEST(StreamTypeDetection, HeaderOfLengthZeroBeyondPositionZeroIsConfirmedByItself) {
  CBuffer buffer(65536);
  const Bytes stream = cat({filler(7), pes::packet(0xC0, filler(30), PacketOptions{3003, 0, 0}), filler(40),
                            pair(0xE0), pes::repeat(64, 0xFF)});
  ASSERT_TRUE(pes::write_now(buffer, stream));
  testing::internal::CaptureStderr();
  {
    xlist list(buffer, stream_kind::detect);
    EXPECT_EQ(list.type(), stream_kind::audio);
  }
  testing::internal::GetCapturedStderr();
}

class StreamTypeDetectionDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { pes::use_threadsafe_death_tests(); }
};

// Start codes of no candidate id every 1000 bytes, past position 100,000.
TEST_F(StreamTypeDetectionDeathTest, NoConfirmedCandidateBeforePosition100000EndsTheProcess) {
  pes::Stream s;
  while (s.size() < 110000) s.add(cat({pes::start_code(0xB5), filler(996)}));
  EXPECT_EXIT(
      {
        CBuffer buffer(200000);
        if (!pes::write_now(buffer, s.bytes)) std::abort();
        xlist list(buffer, stream_kind::detect);
      },
      ::testing::ExitedWithCode(1), pes::last_lines("xlist::Type of Stream not found"));
}

// The limit bounds where a search may start, not what it finds: the first start code at all,
// at 120,000, is found by the search from position 0 and examined.
TEST(StreamTypeDetection, ACandidateFoundBeyondPosition100000IsStillExamined) {
  pes::Stream s;
  s.add(pes::repeat(120000, 0xFF));
  s.add(pair(0xC0));
  s.add(pes::repeat(64, 0xFF));
  CBuffer buffer(200000);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  testing::internal::CaptureStderr();
  {
    xlist list(buffer, stream_kind::detect);
    EXPECT_EQ(list.type(), stream_kind::audio);
  }
  testing::internal::GetCapturedStderr();
}

// The coding of a stream from its first unit: private stream 1 by its first payload bytes.
struct CodingCase {
  const char* name;
  uint8_t id;
  Bytes payload;
  stream_coding expected;
};

class DetectedCoding : public ::testing::TestWithParam<CodingCase> {};

TEST_P(DetectedCoding, FollowsTheIdAndThePrivateStreamsFirstBytes) {
  const CodingCase& c = GetParam();
  EXPECT_EQ(detected_coding(c.id, c.payload.data(), static_cast<int32_t>(c.payload.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectedCoding,
    ::testing::Values(CodingCase{"video", 0xE0, {0x10, 0x02, 0x2C}, stream_coding::mpeg_video},
                      CodingCase{"mpeg_audio", 0xC3, {0x20, 0x00, 0x0F}, stream_coding::mpeg_audio},
                      CodingCase{"ac3_sync_word", 0xBD, {0x0B, 0x77, 0x3E}, stream_coding::ac3},
                      CodingCase{"teletext_first_identifier", 0xBD, {0x10, 0x02, 0x2C}, stream_coding::teletext},
                      CodingCase{"teletext_last_identifier", 0xBD, {0x1F, 0xC1, 0x2C}, stream_coding::teletext},
                      CodingCase{"teletext_stuffing_unit", 0xBD, {0x15, 0xFF, 0x2C}, stream_coding::teletext},
                      CodingCase{"teletext_identifier_other_unit_length", 0xBD, {0x10, 0x02, 0x2B}, stream_coding::ac3},
                      CodingCase{"teletext_identifier_unknown_unit", 0xBD, {0x10, 0x04, 0x2C}, stream_coding::ac3},
                      CodingCase{"identifier_past_teletext", 0xBD, {0x21, 0x02, 0x2C}, stream_coding::ac3},
                      CodingCase{"dvb_subtitles", 0xBD, {0x20, 0x00, 0x0F}, stream_coding::dvb_subtitles},
                      CodingCase{"dvb_identifier_other_stream", 0xBD, {0x20, 0x01, 0x0F}, stream_coding::ac3},
                      CodingCase{"dvb_identifier_no_segment", 0xBD, {0x20, 0x00, 0x10}, stream_coding::ac3},
                      CodingCase{"too_short_to_tell", 0xBD, {0x10, 0x02}, stream_coding::ac3}),
    [](const ::testing::TestParamInfo<CodingCase>& info) { return std::string(info.param.name); });

}  // namespace
