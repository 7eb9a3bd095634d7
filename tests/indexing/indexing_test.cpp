// Indexing tests: channels of the recorder's core library (CStream: connection, reader thread,
// ring buffer, scanner, access-unit list) against quorix-sim serving tools/sample/sample.ts on
// 127.0.0.1. Every unit handed out by getelem() is checked against a reading of the sample done
// here from the transport stream itself, without any code of the recorder: the TS packets of each
// PID are reassembled into its PES byte stream, and every PES packet gives its stream position,
// header lengths and PTS. A unit is only indexed once the next header has arrived, so the walks
// stop one unit before the end of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "index/xlist.h"
#include "input/cstream.h"
#include "base/stream_loss.h"
#include "support/file_contents.h"
#include "support/sim_process.h"
#include "support/ts_reassembly.h"

namespace {

constexpr int kVideoPid = 0x1ff;
constexpr int kMp2Pid = 0x200;
constexpr int kAc3Pid = 0x201;
constexpr const char* kLoopback = "127.0.0.1";

// ---------------------------------------------------------------------------------------------
// The independent reading of the sample.

struct PesPacket {
  int64_t pos = 0;             // offset of 00 00 01 in the PID's PES byte stream
  int64_t size = 0;            // bytes up to the next packet of the PID (or the stream's end)
  uint8_t stream_id = 0;
  int packet_length = 0;       // PES_packet_length
  int header_data_length = 0;  // PES_header_data_length
  double pts = -1;             // -1 when PTS_DTS_flags has no PTS
  int64_t payload() const { return pos + 9 + header_data_length; }
  int64_t end() const { return pos + size; }
};

struct PidStream {
  std::vector<uint8_t> bytes;
  std::vector<PesPacket> packets;
};

struct ExpectedUnit {
  int64_t pos;
  int32_t len;
  double pts;
  int32_t kind;
};

double read_pts(const uint8_t* p) {
  uint64_t v = (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
               (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) |
               static_cast<uint64_t>(p[4] >> 1);
  return static_cast<double>(v);
}

// TS -> PES with the tests' own reassembly (tests/support): 188-byte packets; the bytes of a PID
// count from its first packet with payload_unit_start_indicator on; the adaptation field is
// skipped. Each unit start is a PES packet, whose header is read here.
std::map<int, PidStream> read_sample(std::string& problem) {
  const std::vector<uint8_t> ts = qtest::read_binary_file(QUORIX_SAMPLE_TS);
  std::map<int, PidStream> pids;
  if (ts.empty() || ts.size() % 188 != 0) {
    problem = "sample missing or not a whole number of TS packets";
    return pids;
  }
  qtest::TsReassembly reading = qtest::reassemble_ts(ts);
  for (auto& [pid, payload] : reading.pids) {
    PidStream& stream = pids[pid];
    stream.bytes = std::move(payload.bytes);
    for (const size_t start : payload.unit_starts) {
      PesPacket packet;
      packet.pos = static_cast<int64_t>(start);
      stream.packets.push_back(packet);
    }
  }
  if (reading.lost_sync_at) {
    problem = "lost TS sync at byte " + std::to_string(*reading.lost_sync_at);
    return pids;
  }
  for (auto& [pid, stream] : pids) {
    for (size_t k = 0; k < stream.packets.size(); ++k) {
      PesPacket& packet = stream.packets[k];
      int64_t next = k + 1 < stream.packets.size() ? stream.packets[k + 1].pos
                                                    : static_cast<int64_t>(stream.bytes.size());
      packet.size = next - packet.pos;
      if (pid != kVideoPid && pid != kMp2Pid && pid != kAc3Pid) continue;
      const uint8_t* h = stream.bytes.data() + packet.pos;
      if (packet.size < 14 || h[0] != 0 || h[1] != 0 || h[2] != 1) {
        problem = "PID " + std::to_string(pid) + ": no PES header at " + std::to_string(packet.pos);
        return pids;
      }
      packet.stream_id = h[3];
      packet.packet_length = (h[4] << 8) | h[5];
      packet.header_data_length = h[8];
      if (h[7] & 0x80) packet.pts = read_pts(h + 9);
    }
  }
  return pids;
}

struct SampleReading {
  std::map<int, PidStream> pids;
  std::string problem;
};

const SampleReading& sample() {
  static const SampleReading reading = [] {
    SampleReading r;
    r.pids = read_sample(r.problem);
    return r;
  }();
  return reading;
}

int64_t find_start_code(const std::vector<uint8_t>& b, int64_t from, int64_t to, int code = -1) {
  for (int64_t i = from; i + 3 < to; ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (code < 0 || b[i + 3] == code)) return i;
  }
  return -1;
}

// The bytes start .. end less the trailing zero bytes beyond the fourth.
int32_t without_padding(const std::vector<uint8_t>& b, int64_t start, int64_t end) {
  int64_t zeros = 0;
  while (end - zeros > start && b[end - zeros - 1] == 0) ++zeros;
  int64_t len = end - start;
  if (zeros > 4) len -= zeros - 4;
  return static_cast<int32_t>(len);
}

int32_t video_kind(uint8_t code) {
  if (code == 0xB3) return 1;
  if (code == 0xB8) return 2;
  return 0;
}

// Video: the first unit begins at the first sequence header after a PES header with a PTS; then
// one unit per PES packet, from the first start code of its payload to the next PES header.
std::vector<ExpectedUnit> expected_video_units(const PidStream& s) {
  std::vector<ExpectedUnit> units;
  size_t k = 0;
  for (; k < s.packets.size(); ++k) {
    const PesPacket& p = s.packets[k];
    if (p.pts < 0) continue;
    int64_t start = find_start_code(s.bytes, p.payload(), p.end(), 0xB3);
    if (start < 0) continue;
    units.push_back({start, without_padding(s.bytes, start, p.end()), p.pts, 1});
    break;
  }
  for (++k; k < s.packets.size(); ++k) {
    const PesPacket& p = s.packets[k];
    int64_t start = find_start_code(s.bytes, p.payload(), p.end());
    if (start < 0) break;  // not in this sample; the reading would no longer be one unit per packet
    units.push_back({start, without_padding(s.bytes, start, p.end()), p.pts, video_kind(s.bytes[start + 3])});
  }
  return units;
}

// Audio: one unit per PES packet, exactly its payload.
std::vector<ExpectedUnit> expected_audio_units(const PidStream& s) {
  std::vector<ExpectedUnit> units;
  for (const PesPacket& p : s.packets) {
    units.push_back({p.payload(), p.packet_length - 3 - p.header_data_length, p.pts, 0});
  }
  return units;
}

std::vector<ExpectedUnit> expected_units(int pid) {
  const PidStream& s = sample().pids.at(pid);
  return pid == kVideoPid ? expected_video_units(s) : expected_audio_units(s);
}

// Empty when the unit is the expected one and its bytes in the channel's buffer are the sample's.
std::string unit_mismatch(const xelem& got, const ExpectedUnit& want, CBuffer& buffer, const PidStream& ref) {
  std::ostringstream out;
  if (got.pos != want.pos || got.len != want.len || got.pts != want.pts || got.kind != want.kind) {
    out << "got {pos " << got.pos << ", len " << got.len << ", pts " << static_cast<int64_t>(got.pts) << ", kind "
        << got.kind << "}, expected {pos " << want.pos << ", len " << want.len << ", pts "
        << static_cast<int64_t>(want.pts) << ", kind " << want.kind << "}";
    return out.str();
  }
  std::vector<uint8_t> copy(static_cast<size_t>(got.len));
  buffer.CopyBuffer(got.pos, copy.data(), got.len);
  if (std::memcmp(copy.data(), ref.bytes.data() + got.pos, copy.size()) != 0) {
    size_t i = 0;
    while (copy[i] == ref.bytes[static_cast<size_t>(got.pos) + i]) ++i;
    out << "unit bytes differ from the sample at unit offset " << i;
  }
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// The simulator process.

// quorix-sim at full speed on 127.0.0.1 through the shared launcher, without an event log: its
// directory is gone once the port is read, so nothing is left behind even when a death-test child
// ends through _exit. stream_port() is 0 when it did not come up.
std::vector<std::string> simulator_options(const std::vector<std::string>& extra_options) {
  std::vector<std::string> args = {"--bind", kLoopback, "--speed", "0"};
  args.insert(args.end(), extra_options.begin(), extra_options.end());
  return args;
}

class Simulator : public qtest::SimProcess {
 public:
  explicit Simulator(const std::vector<std::string>& extra_options)
      : qtest::SimProcess(simulator_options(extra_options), qtest::SimFiles::nothing_left()) {}
};

// ---------------------------------------------------------------------------------------------
// Walking the whole sample.

struct ChannelCase {
  const char* name;
  int pid;
  stream_kind kind;  // asked of the CStream
  stream_kind expected_type;  // xlist::type()
  stream_coding expected_coding;
  int expected_sid;
  size_t min_units;       // the sample has at least this many units before its last one
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

class IndexingWalk : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(IndexingWalk, EveryUnitOfTheSampleMatchesTheReading) {
  const ChannelCase& c = GetParam();
  ASSERT_EQ(sample().problem, "");
  ASSERT_EQ(sample().pids.count(c.pid), 1u);
  const PidStream& ref = sample().pids.at(c.pid);
  const std::vector<ExpectedUnit> expected = expected_units(c.pid);

  // The reading itself, so the walk below means something.
  ASSERT_GE(expected.size(), c.min_units + 1);
  for (const PesPacket& p : ref.packets) {
    ASSERT_EQ(p.stream_id, c.expected_sid) << "packet at " << p.pos;
    ASSERT_GE(p.pts, 0) << "packet at " << p.pos;
    if (c.pid != kVideoPid) {
      ASSERT_EQ(p.size, p.packet_length + 6) << "audio packet at " << p.pos;
    }
  }
  if (c.pid == kVideoPid) {
    size_t sequence_headers = 0;
    for (const ExpectedUnit& u : expected) sequence_headers += u.kind == 1 ? 1 : 0;
    ASSERT_GE(sequence_headers, 10u);
    ASSERT_EQ(expected.size(), ref.packets.size());  // the first packet already carries the sync
  }

  Simulator sim({});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not start";
  auto channel = std::make_unique<CStream>(c.kind, kLoopback, c.pid, sim.stream_port(), 0, false, false, false);

  EXPECT_EQ(channel->stream_id(), c.expected_sid);
  EXPECT_EQ(channel->list().sid(), c.expected_sid);
  EXPECT_EQ(channel->list().type(), c.expected_type);
  EXPECT_EQ(channel->coding(), c.expected_coding);

  size_t walked = 0;
  for (; walked + 1 < expected.size(); ++walked) {
    xelem got = channel->list().getelem();
    const ExpectedUnit& want = expected[walked];
    if (got.pos < 0 || got.len <= 0 || got.pos + got.len > static_cast<int64_t>(ref.bytes.size())) {
      ADD_FAILURE() << "unit " << walked << " outside the stream: pos " << got.pos << ", len " << got.len;
      break;
    }
    std::string problem = unit_mismatch(got, want, channel->buffer(), ref);
    if (!problem.empty()) {
      ADD_FAILURE() << "unit " << walked << ": " << problem;
      break;
    }
    channel->list().release();
  }
  EXPECT_EQ(walked, expected.size() - 1);
  channel.reset();  // stops the reader and the scanner waiting for the header after the file's end
}

INSTANTIATE_TEST_SUITE_P(Sample, IndexingWalk,
                         ::testing::Values(ChannelCase{"Video", kVideoPid, stream_kind::video, stream_kind::video, stream_coding::mpeg_video, 0xE0, 190},
                                           ChannelCase{"Mp2", kMp2Pid, stream_kind::audio, stream_kind::audio, stream_coding::mpeg_audio, 0xC0, 60},
                                           ChannelCase{"Ac3", kAc3Pid, stream_kind::audio, stream_kind::audio, stream_coding::ac3, 0xBD, 230},
                                           ChannelCase{"VideoDetected", kVideoPid, stream_kind::detect, stream_kind::video, stream_coding::mpeg_video, 0xE0, 190},
                                           ChannelCase{"Mp2Detected", kMp2Pid, stream_kind::detect, stream_kind::audio, stream_coding::mpeg_audio, 0xC0, 60},
                                           ChannelCase{"Ac3Detected", kAc3Pid, stream_kind::detect, stream_kind::audio, stream_coding::ac3, 0xBD, 230}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// A receiver that stops sending: the consumer blocked in getelem() does not wait forever, the
// process ends with one of the time-out messages. Before that, every unit handed out is a
// correct one lying wholly within the bytes that were sent (exit status 2 otherwise).

constexpr const char* kTimeoutMessages =
    "SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data";

[[noreturn]] void consume_until_the_data_stops(stream_kind kind, int pid, int64_t stall_after) {
  const PidStream& ref = sample().pids.at(pid);
  const std::vector<ExpectedUnit> expected = expected_units(pid);
  Simulator sim({"--stall-after-bytes", std::to_string(stall_after)});
  if (sim.stream_port() <= 0) {
    std::fprintf(stderr, "quorix-sim did not start\n");
    _exit(2);
  }
  CStream channel(kind, kLoopback, pid, sim.stream_port(), 0, false, false, false);
  for (size_t i = 0;; ++i) {
    xelem got{};
    try {
      got = channel.list().getelem();
    } catch (const stream_lost& loss) {
      fatal_error(loss.message);  // what the output loops do with a loss when they do not retry
    }
    if (i >= expected.size() || got.pos < 0 || got.len <= 0 || got.pos + got.len > stall_after) {
      std::fprintf(stderr, "unit %zu (pos %lld, len %d) was never sent in full\n", i,
                   static_cast<long long>(got.pos), got.len);
      _exit(2);
    }
    std::string problem = unit_mismatch(got, expected[i], channel.buffer(), ref);
    if (!problem.empty()) {
      std::fprintf(stderr, "unit %zu: %s\n", i, problem.c_str());
      _exit(2);
    }
    channel.list().release();
  }
}

TEST(IndexingTimeoutDeathTest, VideoConsumerEndsWhenTheReceiverStalls) {
  ASSERT_EQ(sample().problem, "");
  // Past the first few pictures and in the middle of one.
  EXPECT_EXIT(consume_until_the_data_stops(stream_kind::video, kVideoPid, 400000), ::testing::ExitedWithCode(1), kTimeoutMessages);
}

TEST(IndexingTimeoutDeathTest, AudioConsumerEndsWhenTheReceiverStalls) {
  ASSERT_EQ(sample().problem, "");
  // About 55 AC-3 packets, ending in the middle of one.
  EXPECT_EXIT(consume_until_the_data_stops(stream_kind::audio, kAc3Pid, 100000), ::testing::ExitedWithCode(1), kTimeoutMessages);
}

}  // namespace

// Death tests re-run the test binary instead of forking a process that has threads.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
