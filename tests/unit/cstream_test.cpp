// The channel over a buffer that the test feeds itself, and the request line sent to the
// receiver for a PID.
#include "input/cstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "buffer_feeder.h"
#include "input/recorded_coding.h"
#include "input/stream_connection.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using pes::cat;

// A CStream over a fed buffer. The stream owns the buffer, so the writer is stopped first.
struct FedChannel {
  FedChannel(stream_kind kind, const std::vector<uint8_t>& bytes, int32_t buffer_size = 65536)
      : buffer(new CBuffer(buffer_size)), feeder(*buffer) {
    // This only queues the bytes. They enter the ring when a wait in the reader pumps the feeder,
    // or when a test calls write_all_now().
    feeder.feed(bytes);
    // Taken before the CStream exists, so a thread started by its constructor would show up as
    // added.
    threads_before_stream = pes::thread_ids();
    stream = std::make_unique<CStream>(kind, buffer);
  }
  ~FedChannel() {
    feeder.stop();
    // Frees the ring too, so from here on buffer and the feeder's reference dangle. That is
    // harmless because destroying the feeder does not touch the ring.
    stream.reset();
  }
  // Must stay declared before feeder: members are initialised in declaration order, and the feeder
  // is built from *buffer.
  CBuffer* buffer;
  pes::BufferFeeder feeder;
  std::set<int> threads_before_stream;  // the test's own and what runtimes added
  std::unique_ptr<CStream> stream;
};

// Four packets, of which only the second carries a sequence header. The PTS values from there on
// are 3600 apart, 40 ms on the 90 kHz clock.
pes::Stream video_stream(uint8_t id) {
  pes::Stream s;
  s.add(pes::with_pts(id, 100, pes::picture(40, 1)));  // no sequence header: not a sync point
  s.add(pes::with_pts(id, 45000, cat({pes::sequence_header(), pes::picture(40, 2)})));
  s.add(pes::with_pts(id, 48600, pes::picture(40, 3)));
  s.add(pes::with_pts(id, 52200, pes::picture(40, 4)));
  return s;
}

pes::Stream audio_stream(uint8_t id, int packets) {
  pes::Stream s;
  pes::add_audio_packets(s, id, packets, 100, 7000, 2160);
  return s;
}

TEST(FedCStream, VideoChannelGivesTheStreamIdAndThePtsOfTheFirstSequenceHeaderUnit) {
  FedChannel channel(stream_kind::video, video_stream(0xE2).bytes);
  EXPECT_EQ(channel.stream->stream_id(), 0xE2);
  EXPECT_EQ(channel.stream->coding(), stream_coding::mpeg_video);
  // 45000 and not 100: the packet before the first sequence header must not supply the PTS.
  EXPECT_EQ(channel.stream->first_pts(), 45000.0);
}

// The coding is decided once, from the first unit's stream id.
TEST(FedCStream, AudioChannelCodingFollowsItsStreamId) {
  // 0xC0 and 0xDF are the two ends of the MPEG audio id range, so both limits of the range check
  // are covered.
  const struct {
    uint8_t id;
    stream_coding coding;
  } cases[] = {{0xBD, stream_coding::ac3}, {0xC0, stream_coding::mpeg_audio}, {0xDF, stream_coding::mpeg_audio}};
  for (const auto& c : cases) {
    FedChannel channel(stream_kind::audio, audio_stream(c.id, 3).bytes);
    EXPECT_EQ(channel.stream->stream_id(), c.id);
    EXPECT_EQ(channel.stream->coding(), c.coding) << static_cast<int>(c.id);
  }
}

// Private stream 1 packets whose payload begins as teletext data units do.
pes::Stream teletext_stream(int packets) {
  pes::Stream s;
  for (int i = 0; i < packets; ++i) {
    s.add(pes::with_pts(0xBD, 7000 + 3600 * i, cat({pes::Bytes{0x10, 0x02, 0x2C}, pes::filler(43, static_cast<unsigned>(i))})));
  }
  return s;
}

// The id is 0xBD, as in the AC-3 case above, so here the payload has to decide the coding.
TEST(FedCStream, PrivateStreamOfTeletextIsTeletext) {
  FedChannel channel(stream_kind::audio, teletext_stream(3).bytes);
  EXPECT_EQ(channel.stream->stream_id(), 0xBD);
  EXPECT_EQ(channel.stream->coding(), stream_coding::teletext);
}

TEST(FedCStreamDeathTest, TeletextEndsTheRunWhereItWouldBeWritten) {
  pes::use_threadsafe_death_tests();
  // Building the channel must succeed even for teletext; the exit is expected from
  // require_recorded_coding(), whose message is matched.
  EXPECT_EXIT(
      {
        FedChannel channel(stream_kind::audio, teletext_stream(3).bytes);
        require_recorded_coding(*channel.stream);
      },
      ::testing::ExitedWithCode(1), pes::last_lines("teletext: not recorded yet, give video and audio PIDs only"));
}

TEST(FedCStream, AudioIsRecorded) {
  FedChannel channel(stream_kind::audio, audio_stream(0xBD, 3).bytes);
  require_recorded_coding(*channel.stream);  // returns
  EXPECT_EQ(channel.stream->coding(), stream_coding::ac3);
}

TEST(FedCStreamDeathTest, FirstPtsOfAnAudioChannelEndsTheProcess) {
  pes::use_threadsafe_death_tests();
  const pes::Stream s = audio_stream(0xC0, 3);
  EXPECT_EXIT(
      {
        FedChannel channel(stream_kind::audio, s.bytes);
        channel.stream->first_pts();
      },
      ::testing::ExitedWithCode(1),
      pes::last_lines("CStream::first_pts: the oldest unit does not begin with a sequence header"));
}

// A channel indexes in the thread that scans it: no thread comes with it, whether its scanner
// waits for data or for list space.
void expect_channel_adds_no_thread(stream_kind kind, const std::vector<uint8_t>& bytes, int32_t records) {
  // Declared outside the block because the last check needs it after the channel is gone.
  std::set<int> before;
  {
    FedChannel channel(kind, bytes);
    before = channel.threads_before_stream;
    // Puts the whole stream into the ring before the scan, so the record count does not depend on
    // when the feeder is pumped. It fails if the ring is too small for the stream.
    ASSERT_TRUE(channel.feeder.write_all_now());
    channel.stream->list().scan();
    // Shows that the scanner got as far as the caller intended before threads are compared. A
    // failed ASSERT leaves only this helper, skipping the check after the block.
    ASSERT_EQ(channel.stream->list().count(), records);
    EXPECT_EQ(pes::threads_added(before, pes::thread_ids()), std::set<int>{});
  }
  // The channel has been destroyed by now, so this covers its teardown as well.
  EXPECT_EQ(pes::threads_left(before), std::set<int>{});
}

TEST(FedCStream, AChannelWhoseScannerWaitsForDataAddsNoThread) {
  // Two records from four packets: the one before the sequence header is not counted, and the
  // count is one less than the three from there on.
  expect_channel_adds_no_thread(stream_kind::video, video_stream(0xE0).bytes, 2);
}

TEST(FedCStream, AChannelWhoseScannerWaitsForListSpaceAddsNoThread) {
  // Ten packets more than the list can hold, so the count stops at kMaxListElems while data is
  // still left over.
  expect_channel_adds_no_thread(stream_kind::audio, audio_stream(0xC0, kMaxListElems + 10).bytes, kMaxListElems);
}

struct RequestCase {
  int pid;
  int udp_port;
  // The PID appears in hexadecimal without a prefix, the port in decimal: 0x1ff with 30002 gives
  // "/1ff,30002".
  const char* expected;
};

TEST(StreamRequest, TcpFormBelowPort1024AndUdpFormFromIt) {
  // 1023 and 1024 sit on either side of the limit: the first leaves the port out of the request,
  // the second adds ",1024".
  for (const RequestCase& c : {RequestCase{0x44, 0, "GET /44 HTTP/1.0\r\n\r\n"},
                               RequestCase{0x44, 30001, "GET /44,30001 HTTP/1.0\r\n\r\n"},
                               RequestCase{0x44, 1023, "GET /44 HTTP/1.0\r\n\r\n"},
                               RequestCase{0x44, 1024, "GET /44,1024 HTTP/1.0\r\n\r\n"},
                               RequestCase{0x1ff, 0, "GET /1ff HTTP/1.0\r\n\r\n"},
                               RequestCase{0x1ff, 30002, "GET /1ff,30002 HTTP/1.0\r\n\r\n"}}) {
    SCOPED_TRACE(c.expected);
    char text[64];
    // With no zero byte left in the array, the string comparison passes only if the function
    // terminates the text itself.
    std::memset(text, 'x', sizeof text);
    const int length = format_stream_request(text, sizeof text, c.pid, c.udp_port);
    EXPECT_EQ(std::string(text), c.expected);
    // The returned length leaves out the terminating zero: "GET /44 HTTP/1.0" and its four
    // line-end characters give 20.
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
  }
}

}  // namespace
