// A channel receiving one PID as datagrams from quorix-sim (stream bytes followed by a 4-byte
// big-endian sequence number): the buffer and the raw log must hold the stream bytes only, the
// faults the simulator injects must show as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channel_helpers.h"
#include "input/cstream.h"
#include "pes_reference.h"
#include "scratch_dir.h"
#include "sim_process.h"
#include "support/file_contents.h"

namespace rx {
namespace {

constexpr std::size_t kDatagramPayload = 1316;  // the simulator's default stream bytes per datagram

struct udp_case {
  const char* name;
  stream_kind kind;
  int pid;
  uint64_t drop_every;   // --udp-drop-every, 0 = off
  uint64_t short_every;  // --udp-short-every, 0 = off
  // Faults the reader must undo: datagrams out of order, twice, or from another port of the
  // receiver's address (as long, all 0xFF, numbered as the next one).
  uint64_t reorder_every = 0;    // --udp-reorder-every
  uint64_t duplicate_every = 0;  // --udp-duplicate-every
  uint64_t stray_every = 0;      // --udp-stray-every
};
void PrintTo(const udp_case& c, std::ostream* out) { *out << c.name; }

// Only streams that fit their buffer: a full buffer would let the kernel drop datagrams.
// The MPEG audio stream comes within a datagram buffer of the ring's end, so its last datagrams
// take the reader's side-buffer path (each fits the free run whole).
const udp_case kUdpCases[] = {
    {"mpeg_audio", stream_kind::audio, 0x200, 0, 0},
    {"video", stream_kind::video, 0x1ff, 0, 0},
    {"video_drop_every_50", stream_kind::video, 0x1ff, 50, 0},
    {"mpeg_audio_drop_every_7", stream_kind::audio, 0x200, 7, 0},
    {"mpeg_audio_short_every_3", stream_kind::audio, 0x200, 0, 3},
    {"video_short_every_5", stream_kind::video, 0x1ff, 0, 5},
    {"video_reorder_every_4", stream_kind::video, 0x1ff, 0, 0, 4},
    {"mpeg_audio_reorder_every_1", stream_kind::audio, 0x200, 0, 0, 1},
    {"video_duplicate_every_3", stream_kind::video, 0x1ff, 0, 0, 0, 3},
    {"mpeg_audio_duplicate_every_1", stream_kind::audio, 0x200, 0, 0, 0, 1},
    {"video_stray_every_6", stream_kind::video, 0x1ff, 0, 0, 0, 0, 6},
    {"video_all_faults", stream_kind::video, 0x1ff, 13, 7, 5, 3, 11},
    {"mpeg_audio_all_faults", stream_kind::audio, 0x200, 9, 4, 3, 5, 7},
};

bool dropped(uint64_t sequence, uint64_t every) { return every > 0 && (sequence + 1) % every == 0; }

// What the buffer must hold: the stream cut into datagrams, without the dropped ones (the
// simulator drops sequence numbers N-1, 2N-1, ...), in their order, each once, nothing of the
// strays; and the "pl" value after the last one that arrives.
struct delivery {
  Bytes bytes;
  int lost = 0;
};
delivery expected_delivery(const Bytes& stream, uint64_t drop_every) {
  delivery d;
  int drops = 0;
  for (uint64_t seq = 0; seq * kDatagramPayload < stream.size(); ++seq) {
    if (dropped(seq, drop_every)) {
      ++drops;
      continue;
    }
    const auto from = stream.begin() + static_cast<std::ptrdiff_t>(seq * kDatagramPayload);
    const auto to = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), (seq + 1) * kDatagramPayload));
    d.bytes.insert(d.bytes.end(), from, to);
    d.lost = -drops;  // every datagram missing before this one lowers the count by one
  }
  return d;
}

std::vector<std::string> sim_options(const udp_case& c) {
  std::vector<std::string> options = {"--speed", "0"};
  if (c.drop_every > 0) options.insert(options.end(), {"--udp-drop-every", std::to_string(c.drop_every)});
  if (c.short_every > 0) options.insert(options.end(), {"--udp-short-every", std::to_string(c.short_every)});
  if (c.reorder_every > 0) options.insert(options.end(), {"--udp-reorder-every", std::to_string(c.reorder_every)});
  if (c.duplicate_every > 0) {
    options.insert(options.end(), {"--udp-duplicate-every", std::to_string(c.duplicate_every)});
  }
  if (c.stray_every > 0) options.insert(options.end(), {"--udp-stray-every", std::to_string(c.stray_every)});
  return options;
}

class UdpReception : public ::testing::TestWithParam<udp_case> {};

TEST_P(UdpReception, BufferLogAndLossCountFollowTheDatagrams) {
  const udp_case& c = GetParam();
  const delivery expected = expected_delivery(sample_pes(c.pid), c.drop_every);
  ASSERT_GT(expected.bytes.size(), 100000u);
  if (c.drop_every > 0) {
    ASSERT_LT(expected.lost, 0) << "the case drops nothing";
  }
  ScratchDir dir;
  SimProcess sim(dir.path(), sim_options(c));
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";
  const int udp_port = free_udp_port();
  ASSERT_GT(udp_port, 1023);

  const int number = live_channels;
  auto stream = std::make_unique<CStream>(c.kind, "127.0.0.1", c.pid, sim.stream_port(), udp_port, true, true, false);
  ASSERT_NE(stream->datagram_socket(), 0) << "no datagram delivery asked for";

  const stream_pos first = first_held_position(*stream);
  if (c.kind == stream_kind::video) {
    EXPECT_EQ(static_cast<std::size_t>(first), find_start_code(expected.bytes, 0xb3)) << "first sequence header";
  }
  const int64_t expected_fill = static_cast<int64_t>(expected.bytes.size()) - first;
  ASSERT_LT(expected_fill, stream->buffer().capacity());
  const int32_t fill = wait_for_fill(*stream, expected_fill);
  ASSERT_EQ(fill, expected_fill);
  EXPECT_TRUE(same_bytes(buffer_bytes(*stream, first, fill), expected.bytes, static_cast<std::size_t>(first)));

  const std::string line = status_line(*stream);
  const auto fields = parse_status(line);
  ASSERT_TRUE(fields.has_value()) << line;
  EXPECT_EQ(fields->lost, expected.lost) << line;

  const int64_t committed = first + stream->buffer().GetFillLevel();
  stream.reset();
  const Bytes log = qtest::read_binary_file(dir.path() + "/log." + std::to_string(number));
  EXPECT_EQ(static_cast<int64_t>(log.size()), committed) << "the log must hold the stream bytes only";
  EXPECT_TRUE(same_bytes(log, expected.bytes, 0));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, UdpReception, ::testing::ValuesIn(kUdpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Datagrams larger than the free run left at the ring's end go through the reader's side buffer
// and into the ring in parts: the part that did not fit must follow, after a release, across the
// ring's end, with no byte lost or repeated. AC-3 fills the buffer; the check ends with the
// datagram that was in progress (later ones may be dropped by the kernel while the ring is full).
TEST(UdpLargeDatagrams, DatagramPartlyMovedContinuesAcrossTheRingEnd) {
  constexpr int kAc3Pid = 0x201;
  constexpr int64_t kPayload = 30000;
  const Bytes& reference = sample_pes(kAc3Pid);
  ScratchDir dir;
  SimProcess sim(dir.path(), {"--speed", "0", "--udp-payload", std::to_string(kPayload)});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";
  const int udp_port = free_udp_port();
  ASSERT_GT(udp_port, 1023);
  auto stream = std::make_unique<CStream>(stream_kind::audio, "127.0.0.1", kAc3Pid, sim.stream_port(), udp_port, false, true,
                                          false);
  const int32_t full = stream->buffer().capacity() - 1;
  const int64_t datagram_end = (full + kPayload - 1) / kPayload * kPayload;
  ASSERT_GT(datagram_end, full) << "the last datagram must not fit";
  ASSERT_LE(static_cast<std::size_t>(datagram_end), reference.size());
  ASSERT_EQ(wait_for_fill(*stream, full), full);
  EXPECT_TRUE(same_bytes(buffer_bytes(*stream, 0, full), reference, 0));

  // The reader is woken once a quarter of the ring is free (or the scanner waits for data).
  const int64_t wake_free = stream->buffer().capacity() / 4;
  stream_pos held_from = 0;
  for (int i = 0; i < 50 && (held_from <= datagram_end - full || held_from < wake_free); ++i) {
    held_from = stream->list().getelem().pos;
    stream->list().release();  // the buffer now starts at the released unit's start
  }
  ASSERT_GT(held_from, datagram_end - full) << "too little released";
  const int32_t rest = static_cast<int32_t>(datagram_end - held_from);
  ASSERT_GE(wait_for_fill(*stream, rest), rest);
  EXPECT_TRUE(same_bytes(buffer_bytes(*stream, held_from, rest), reference, static_cast<std::size_t>(held_from)));
}

}  // namespace
}  // namespace rx
