// The status line of a channel: the short form "rt:%04d", the long (debug) form
// "rt:%04d bf:%05d dd:%5.1f pd:%6d rb:%4d pl:%4d", its counters reset by each call, and the
// capacity it refuses.
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "channel_helpers.h"
#include "input/cbuffer.h"
#include "input/cstream.h"
#include "pes_reference.h"
#include "scratch_dir.h"
#include "sim_process.h"

namespace rx {
namespace {

constexpr int kMarkedPadding = 777;  // stands for zero bytes removed since the last line

struct status_case {
  const char* name;
  stream_kind kind;
  int pid;
  bool debug;
};
void PrintTo(const status_case& c, std::ostream* out) { *out << c.name; }

const status_case kStatusCases[] = {
    {"mpeg_audio_short", stream_kind::audio, 0x200, false},
    {"mpeg_audio_long", stream_kind::audio, 0x200, true},
    {"video_short", stream_kind::video, 0x1ff, false},
    {"video_long", stream_kind::video, 0x1ff, true},
};

constexpr const char* kShortForm = "^rt:[0-9]{4,}$";
constexpr const char* kLongForm =
    "^rt:[0-9]{4,} bf:[0-9]{5,} dd:[ -]*[0-9]+\\.[0-9] pd:[ -]*[0-9]+ rb:[ ]*[0-9]+ pl:[ -]*[0-9]+$";

bool matches(const std::string& text, const char* pattern) {
  regex_t compiled;
  if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool found = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&compiled);
  return found;
}

// The long line of a channel with all counters at 0, nothing padded, nothing lost.
std::string quiet_long_line(int32_t fill) {
  char text[kStatusCapacity];
  std::snprintf(text, sizeof text, "rt:0000 bf:00000 dd:  0.0 pd:     0 rb:%4d pl:   0", fill / 1024);
  return text;
}

class StatusLine : public ::testing::TestWithParam<status_case> {};

TEST_P(StatusLine, FormRatesAndFillLevel) {
  const status_case& c = GetParam();
  const Bytes& reference = sample_pes(c.pid);
  ScratchDir dir;
  SimProcess sim(dir.path(), {"--speed", "0"});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";
  auto stream = std::make_unique<CStream>(c.kind, "127.0.0.1", c.pid, sim.stream_port(), 0, false, c.debug, false);

  // Both streams fit their buffers: wait for all of it, so the fill level stays put.
  const int64_t whole = static_cast<int64_t>(reference.size()) - first_held_position(*stream);
  const int32_t fill = wait_for_fill(*stream, whole);
  ASSERT_EQ(fill, whole);
  if (c.kind == stream_kind::video) {
    // The video list is then full, and its scanner removes no more padding.
    stream->list().scan();
    ASSERT_EQ(stream->list().count(), kMaxListElems);
  }
  padding_removed.store(kMarkedPadding);

  // The drift is the output loop's figure, shown as given to a tenth.
  constexpr double kGivenDrift = -12.34;
  const std::string first = status_line(*stream, kStatusCapacity, kGivenDrift);
  if (!c.debug) {
    EXPECT_TRUE(matches(first, kShortForm)) << first;
  } else {
    EXPECT_TRUE(matches(first, kLongForm)) << first;
    const auto fields = parse_status(first);
    ASSERT_TRUE(fields.has_value()) << first;
    EXPECT_GT(fields->max_read, 0) << first;
    EXPECT_LE(fields->max_read, stream->buffer().capacity()) << first;
    EXPECT_DOUBLE_EQ(fields->drift, -12.3) << first;
    EXPECT_EQ(fields->padding, c.kind == stream_kind::video ? kMarkedPadding : 0) << "pd belongs to the video channel: " << first;
    EXPECT_EQ(fields->buffer_kib, fill / 1024) << first;
    EXPECT_EQ(fields->lost, 0) << first;
  }
  int rate = -1;
  ASSERT_EQ(std::sscanf(first.c_str(), "rt:%d", &rate), 1) << first;
  EXPECT_GT(rate, 0) << "the whole stream arrived since the channel was made: " << first;
  EXPECT_EQ(padding_removed.load(), 0) << "the line takes the padding count";

  // Nothing arrived since: the rate, the largest read and the padding are back at 0.
  EXPECT_EQ(status_line(*stream), c.debug ? quiet_long_line(fill) : std::string("rt:0000"));
}

// Once every channel is open, the first interval begins: what the receiver sent on connecting (all
// of the stream here) does not count in the first rate.
TEST(StatusInterval, BeginningItForgetsWhatCameBefore) {
  ScratchDir dir;
  SimProcess sim(dir.path(), {"--speed", "0"});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";
  auto stream = std::make_unique<CStream>(stream_kind::audio, "127.0.0.1", 0x200, sim.stream_port(), 0, false, true, false);
  const int64_t whole = static_cast<int64_t>(sample_pes(0x200).size()) - first_held_position(*stream);
  const int32_t fill = wait_for_fill(*stream, whole);
  ASSERT_EQ(fill, whole);
  stream->begin_status_interval();
  EXPECT_EQ(status_line(*stream), quiet_long_line(fill));
}

INSTANTIATE_TEST_SUITE_P(Forms, StatusLine, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A channel over a buffer the test fills with the start of the MPEG audio stream; no reader, so
// nothing counts as received. It must go within 3 s: the indexer then waits for more data.
constexpr int32_t kFedBytes = 60000;
std::unique_ptr<CStream> fed_audio_channel() {
  auto* buffer = new CBuffer(kAudioBufferSize);
  const Bytes& pes = sample_pes(0x200);
  uint8_t* at = nullptr;
  if (buffer->GetFreeSpace(&at) < kFedBytes || pes.size() < static_cast<std::size_t>(kFedBytes)) return nullptr;
  std::memcpy(at, pes.data(), kFedBytes);
  buffer->CommitWrite(kFedBytes);
  return std::make_unique<CStream>(stream_kind::audio, buffer);
}

TEST(StatusCapacity, FiftyIsEnoughAndTruncatesTheLine) {
  auto stream = fed_audio_channel();
  ASSERT_NE(stream, nullptr);
  char text[kStatusCapacity];
  std::memset(text, 'x', sizeof text);
  stream->status(text, kMinStatusCapacity, 0);
  const std::string whole = quiet_long_line(kFedBytes);
  ASSERT_GT(whole.size(), static_cast<std::size_t>(kMinStatusCapacity - 1));
  EXPECT_EQ(std::string(text), whole.substr(0, kMinStatusCapacity - 1));
}

// Off a terminal a line covers ten seconds: at loopback speed more than 2^31 bytes, which must
// give their rate (3e9 bytes in 10 s: 2400000 kbit/s), not a negative one.
TEST(StatusRate, TenSecondsOfGigabytes) {
  auto stream = fed_audio_channel();
  ASSERT_NE(stream, nullptr);
  constexpr int64_t kBytes = 3'000'000'000;
  constexpr int kRate = 2'400'000;
  stream->begin_status_interval(std::chrono::steady_clock::now() - std::chrono::seconds(10));
  stream->stats().bytes_in.store(kBytes);
  int rate = -1;
  const std::string line = status_line(*stream);
  ASSERT_EQ(std::sscanf(line.c_str(), "rt:%d", &rate), 1) << line;
  // The interval is 10 s and the moment the line is formed, hence a hair slower.
  EXPECT_LE(rate, kRate) << line;
  EXPECT_GT(rate, kRate * 99 / 100) << line;
}

class StatusCapacityDeath : public ::testing::TestWithParam<int> {};

TEST_P(StatusCapacityDeath, BelowFiftyEndsTheProcess) {
  const int capacity = GetParam();
  EXPECT_EXIT(
      {
        auto stream = fed_audio_channel();
        char text[kStatusCapacity];
        if (stream != nullptr) stream->status(text, capacity, 0);
      },
      ::testing::ExitedWithCode(1), "^Wrong length\n$");
}

INSTANTIATE_TEST_SUITE_P(Capacities, StatusCapacityDeath, ::testing::Values(kMinStatusCapacity - 1, 1, 0),
                         [](const auto& info) { return "capacity_" + std::to_string(info.param); });

}  // namespace
}  // namespace rx
