// The audio streams as DVD-Video wants them: numbered jointly in PID order with -dvd (each kind
// on its own otherwise), and the sample rate that the frame headers give, which -dvd checks.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "index/ac3_frame.h"
#include "index/mpeg_audio_frame.h"
#include "index/audio_frame_follower.h"
#include "mux/audio_numbering.h"

namespace quorix_test {
namespace {

// One mix of audio streams and the ids it must get. Entries of expected pair up with those of ac3,
// so both lists need the same length. AC-3 streams share stream id 0xBD and differ in the
// sub-stream number; MPEG audio differs in the stream id itself.
struct numbering_case {
  const char* name;
  bool dvd;
  std::vector<bool> ac3;  // the audio PIDs in order: AC-3 or MPEG audio
  std::vector<std::pair<int, int>> expected;  // stream id, sub-stream number (0 for MPEG audio)
};
// gtest finds this by argument-dependent lookup, so a failure shows the case name, not a dump of
// the struct.
void PrintTo(const numbering_case& c, std::ostream* os) { *os << c.name; }

class AudioNumbering : public testing::TestWithParam<numbering_case> {};

TEST_P(AudioNumbering, InPidOrder) {
  const numbering_case& c = GetParam();
  // One object serves the whole mix: the numbers depend on earlier calls, so next() runs once per
  // stream, in PID order.
  audio_numbering numbering(c.dvd);
  std::vector<std::pair<int, int>> got;
  for (bool ac3 : c.ac3) {
    const audio_numbering::number n = numbering.next(ac3);
    got.emplace_back(n.stream_id, n.substream);
  }
  EXPECT_EQ(got, c.expected);
}

// With dvd the position in the mix is added to 0x80 or 0xC0: the third stream, at position 2, gets
// 0x82 although it is only the second AC-3 stream. Without dvd it gets 0x81.
INSTANTIATE_TEST_SUITE_P(
    Mixes, AudioNumbering,
    testing::Values(
        numbering_case{"each_kind_on_its_own", false, {true, false, true, false},
                       {{0xBD, 0x80}, {0xC0, 0}, {0xBD, 0x81}, {0xC1, 0}}},
        numbering_case{"dvd_jointly", true, {true, false, true, false},
                       {{0xBD, 0x80}, {0xC1, 0}, {0xBD, 0x82}, {0xC3, 0}}},
        numbering_case{"dvd_eight", true, {false, true, false, true, false, false, false, false},
                       {{0xC0, 0}, {0xBD, 0x81}, {0xC2, 0}, {0xBD, 0x83}, {0xC4, 0}, {0xC5, 0}, {0xC6, 0}, {0xC7, 0}}},
        numbering_case{"dvd_one_kind_as_without", true, {false, false, false}, {{0xC0, 0}, {0xC1, 0}, {0xC2, 0}}}),
    [](const testing::TestParamInfo<numbering_case>& info) { return std::string(info.param.name); });

struct rate_case {
  const char* name;
  bool ac3;
  std::vector<uint8_t> header;
  std::optional<int> rate;
};
void PrintTo(const rate_case& c, std::ostream* os) { *os << c.name; }

class SampleRate : public testing::TestWithParam<rate_case> {};

// The header alone, and the follower after it read one frame's header.
TEST_P(SampleRate, FromTheFrameHeader) {
  const rate_case& c = GetParam();
  const std::optional<int> got = c.ac3 ? ac3_sample_rate(c.header.data(), static_cast<int>(c.header.size()))
                                       : mpeg_audio_sample_rate(c.header.data());
  EXPECT_EQ(got, c.rate);
  audio_frame_follower follower(c.ac3);
  follower.begin_at_frame();
  follower.feed(c.header.data(), static_cast<int>(c.header.size()));
  // The follower reports an unknown rate as 0, so nullopt is compared as 0.
  EXPECT_EQ(follower.sample_rate(), c.rate.value_or(0));
}

// MPEG audio has the rate code in bits 2 and 3 of the third byte: 0xA4 gives 01, 48 kHz, and 0xAC
// gives 11, reserved. A second byte of 0xF5 clears the version bit, which means MPEG-2 and half
// the rate. AC-3 uses the top two bits of the fifth byte: 0x5E gives 01, 44.1 kHz.
INSTANTIATE_TEST_SUITE_P(
    Headers, SampleRate,
    testing::Values(rate_case{"mpeg1_layer2_48k", false, {0xFF, 0xFD, 0xA4, 0x00}, 48000},
                    rate_case{"mpeg1_layer2_44k1", false, {0xFF, 0xFD, 0xA0, 0x00}, 44100},
                    rate_case{"mpeg1_layer2_32k", false, {0xFF, 0xFD, 0xA8, 0x00}, 32000},
                    rate_case{"mpeg2_layer2_24k", false, {0xFF, 0xF5, 0xA4, 0x00}, 24000},
                    rate_case{"mpeg_reserved_rate", false, {0xFF, 0xFD, 0xAC, 0x00}, std::nullopt},
                    rate_case{"ac3_48k", true, {0x0B, 0x77, 0x12, 0x34, 0x1E, 0x40}, 48000},
                    rate_case{"ac3_44k1", true, {0x0B, 0x77, 0x12, 0x34, 0x5E, 0x40}, 44100},
                    rate_case{"ac3_32k", true, {0x0B, 0x77, 0x12, 0x34, 0x9E, 0x40}, 32000},
                    rate_case{"ac3_reserved_rate", true, {0x0B, 0x77, 0x12, 0x34, 0xDE, 0x40}, std::nullopt}),
    [](const testing::TestParamInfo<rate_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
