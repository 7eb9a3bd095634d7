// A channel receiving one PID over TCP from quorix-sim: what its buffer holds and what its raw log
// holds must be the PES of that PID as reassembled here from the TS file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "channel_helpers.h"
#include "input/cstream.h"
#include "pes_reference.h"
#include "scratch_dir.h"
#include "sim_process.h"
#include "support/file_contents.h"

namespace rx {
namespace {

struct tcp_case {
  const char* name;
  stream_kind kind;
  int pid;
};
void PrintTo(const tcp_case& c, std::ostream* out) { *out << c.name; }

// MPEG audio fits the 200,000-byte audio buffer whole, AC-3 fills it, video fits the video buffer.
const tcp_case kTcpCases[] = {
    {"mpeg_audio", stream_kind::audio, 0x200},
    {"ac3_audio", stream_kind::audio, 0x201},
    {"video", stream_kind::video, 0x1ff},
};

class TcpReception : public ::testing::TestWithParam<tcp_case> {};

TEST_P(TcpReception, BufferAndRawLogHoldThePesOfThePid) {
  const tcp_case& c = GetParam();
  const Bytes& reference = sample_pes(c.pid);
  ASSERT_GT(reference.size(), 100000u);
  ScratchDir dir;
  SimProcess sim(dir.path(), {"--speed", "0"});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";

  const int number = live_channels;
  auto stream = std::make_unique<CStream>(c.kind, "127.0.0.1", c.pid, sim.stream_port(), 0, true, true, false);
  EXPECT_EQ(stream->number(), number);
  EXPECT_EQ(stream->buffer().capacity(), c.kind == stream_kind::video ? kVideoBufferSize : kAudioBufferSize);

  // The indexers may time out 2-3 s after the data stops growing, so everything below runs at once.
  const stream_pos first = first_held_position(*stream);
  if (c.kind == stream_kind::video) {
    EXPECT_EQ(static_cast<std::size_t>(first), find_start_code(reference, 0xb3)) << "first sequence header";
  }
  // Nothing is consumed: the buffer takes the whole stream, or stops one byte short of its capacity.
  const int64_t expected_fill =
      std::min<int64_t>(static_cast<int64_t>(reference.size()) - first, stream->buffer().capacity() - 1);
  const int32_t fill = wait_for_fill(*stream, expected_fill);
  ASSERT_EQ(fill, expected_fill);
  EXPECT_TRUE(same_bytes(buffer_bytes(*stream, first, fill), reference, static_cast<std::size_t>(first)));

  const int64_t committed = first + stream->buffer().GetFillLevel();
  stream.reset();  // stops and joins the reader, which closes its log
  const Bytes log = qtest::read_binary_file(dir.path() + "/log." + std::to_string(number));
  EXPECT_EQ(static_cast<int64_t>(log.size()), committed);
  EXPECT_TRUE(same_bytes(log, reference, 0));
}

INSTANTIATE_TEST_SUITE_P(Pids, TcpReception, ::testing::ValuesIn(kTcpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rx
