// The pack scheduler over stream mixes built in memory: every stream a sequence of access units
// (size, decoding time) cut into packets as pack filling cuts them, the packs chosen and timed by
// the scheduler, and every pack checked against a decoder model of its own: each unit complete by
// its decoding time, no buffer over its size when a packet arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mux/pack_header.h"
#include "mux/pack_scheduler.h"
#include "mux/system_header.h"
#include "mux/navigation_pack.h"

namespace {

constexpr double kTicks = 90000;
constexpr int32_t kPayload = 2020;

struct unit {
  int32_t size;
  double decoding;
};

// One stream's units cut into packets of kPayload bytes: what each packet puts into the buffer,
// and which units end in it.
struct packetized {
  std::vector<packet_load> loads;
  std::vector<std::vector<size_t>> ending;  // per packet: the units whose last byte it carries
  std::vector<unit> units;
  int32_t buffer = 0;
};

packetized packetize(const std::vector<unit>& units, int32_t buffer) {
  packetized out;
  out.units = units;
  out.buffer = buffer;
  size_t u = 0;
  int32_t left = units.empty() ? 0 : units[0].size;
  while (u < units.size()) {
    packet_load load;
    std::vector<size_t> ending;
    int32_t room = kPayload;
    while (room > 0 && u < units.size()) {
      const int32_t n = std::min(room, left);
      load.add(units[u].decoding, n);
      room -= n;
      left -= n;
      if (left > 0) break;
      ending.push_back(u);
      if (++u < units.size()) left = units[u].size;
    }
    load.rest_of_unit = u < units.size() && left < units[u].size ? left : 0;
    out.loads.push_back(load);
    out.ending.push_back(ending);
  }
  return out;
}

// Groups of 12 pictures (I B B P B B ...) in decoding order at 25 Hz; the I-picture carries 40 % of
// a group's bytes, each P-picture 10 %, each B-picture 3.75 %.
std::vector<unit> video_units(double bits_per_second, double seconds, double first_decoding) {
  const double group_bytes = bits_per_second / 8 * 12 / 25;
  std::vector<unit> units;
  for (int n = 0; n < static_cast<int>(seconds * 25); ++n) {
    const int in_group = n % 12;
    const double share = in_group == 0 ? 0.4 : in_group % 3 == 0 ? 0.1 : 0.0375;
    units.push_back({static_cast<int32_t>(group_bytes * share), first_decoding + n * 3600.0});
  }
  return units;
}

// Audio frames of 1152 (MPEG audio) or 1536 (AC-3) samples at 48 kHz.
std::vector<unit> audio_units(double bits_per_second, bool ac3, double seconds, double first_decoding) {
  const double frame_ticks = (ac3 ? 1536 : 1152) * kTicks / 48000;
  const int32_t frame_bytes = static_cast<int32_t>(bits_per_second / 8 * frame_ticks / kTicks);
  std::vector<unit> units;
  for (int n = 0; n * frame_ticks < seconds * kTicks; ++n) units.push_back({frame_bytes, first_decoding + n * frame_ticks});
  return units;
}

struct audio_plan {
  double bits_per_second;
  bool ac3;
};

struct mix_case {
  const char* name;
  double video_bits;
  std::vector<audio_plan> audio;
  bool dvd;
  bool fits;  // the content fits the mux rate
};
void PrintTo(const mix_case& c, std::ostream* os) { *os << c.name; }

constexpr audio_plan kMp2_192{192000, false}, kMp2_384{384000, false}, kAc3_448{448000, true}, kAc3_640{640000, true};

std::vector<packetized> build_mix(const mix_case& c, double seconds) {
  std::vector<packetized> streams;
  // The first picture decodes 0.2 s into the recording, as the multiplexer's time base has it.
  const int32_t video_buffer = c.dvd ? kDvdVideoBufferBound.bytes() : kVideoBufferBound.bytes();
  streams.push_back(packetize(video_units(c.video_bits, seconds, 18001), video_buffer));
  for (const audio_plan& a : c.audio) {
    const int32_t size = !c.dvd ? kAudioBufferBound.bytes()
                                : a.ac3 ? kDvdPrivateStream1BufferBound.bytes() : kDvdMpegAudioBufferBound.bytes();
    streams.push_back(packetize(audio_units(a.bits_per_second, a.ac3, seconds, 18001 + 7200), size));
  }
  return streams;
}

struct model_result {
  int late_units = 0;
  int overflows = 0;
  int reported_late = 0;
  bool scr_rising = true;
  size_t packs = 0;
};

// Runs the scheduler over the mix and judges every pack by a model of its own.
model_result run_mix(const std::vector<packetized>& streams) {
  // The scheduler's records alone: no packers, each pending pack's load taken from the plan.
  mux_streams records;
  for (size_t i = 0; i < streams.size(); ++i) {
    mux_stream& record = records.emplace_back(nullptr);
    record.buffer = decoder_buffer(streams[i].buffer);
    record.send_ahead = i == 0 ? kVideoSendAheadTicks : kAudioSendAheadTicks;
  }
  double clock = 1;
  std::vector<size_t> next(streams.size(), 0);
  std::vector<int64_t> entered(streams.size(), 0);
  std::vector<size_t> units_done(streams.size(), 0);  // units whose bytes have all entered
  model_result result;
  double last_scr = -kPackTime;
  for (;;) {
    bool any = false;
    for (size_t i = 0; i < streams.size(); ++i) {
      records[i].offered = next[i] < streams[i].loads.size();
      if (records[i].offered) records[i].pack.load = streams[i].loads[next[i]];
      any = any || records[i].offered;
    }
    if (!any) break;
    const pack_choice chosen = choose_pack(records, clock);
    const size_t i = static_cast<size_t>(chosen.stream);
    const packetized& s = streams[i];
    const packet_load& load = s.loads[next[i]];
    if (chosen.scr < last_scr + kPackTime - 1e-6) result.scr_rising = false;
    last_scr = chosen.scr;
    // Held at arrival: what entered, less the units that decoded by the time this packet arrives.
    int64_t left_buffer = 0;
    for (size_t u = 0; u < s.units.size() && s.units[u].decoding <= chosen.scr; ++u) left_buffer += s.units[u].size;
    const int64_t held = entered[i] - std::min(left_buffer, entered[i]);
    if (held + load.payload > s.buffer) ++result.overflows;
    entered[i] += load.payload;
    const double arrived = chosen.scr + kPackTime;
    for (size_t u : s.ending[next[i]]) {
      if (arrived > s.units[u].decoding) ++result.late_units;
    }
    if (enter_decoder_buffer(records[i], chosen.scr)) ++result.reported_late;
    clock = clock_after(clock, chosen.scr);
    ++next[i];
    ++result.packs;
  }
  return result;
}

class SchedulerMix : public testing::TestWithParam<mix_case> {};

TEST_P(SchedulerMix, EveryPackKeepsTheDecoderModel) {
  const mix_case& c = GetParam();
  const model_result r = run_mix(build_mix(c, 6));
  EXPECT_GT(r.packs, 1000u);
  EXPECT_TRUE(r.scr_rising);
  EXPECT_EQ(r.overflows, 0);
  if (c.fits) {
    EXPECT_EQ(r.late_units, 0);
    EXPECT_EQ(r.reported_late, 0);
  } else {
    // More than the mux rate can carry: units come late, and the scheduler says so.
    EXPECT_GT(r.late_units, 0);
    EXPECT_GT(r.reported_late, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, SchedulerMix,
    testing::Values(
        mix_case{"video_4M_mp2_384_dvd", 4e6, {kMp2_384}, true, true},
        mix_case{"video_4M_ac3_640", 4e6, {kAc3_640}, false, true},
        mix_case{"video_6M_three_audio", 6e6, {kAc3_448, kMp2_384, kAc3_640}, false, true},
        mix_case{"video_5M_eight_audio_dvd", 5e6, {kMp2_192, kAc3_448, kMp2_384, kAc3_640, kMp2_192, kAc3_448, kMp2_384, kAc3_640}, true, true},
        mix_case{"video_4M_nine_audio", 4e6, {kMp2_192, kAc3_448, kMp2_384, kAc3_640, kMp2_192, kAc3_448, kMp2_384, kAc3_640, kMp2_384}, false, true},
        mix_case{"video_9_5M_mp2_192_dvd", 9.5e6, {kMp2_192}, true, true},
        // 2025 payload bytes of every 2048 carry 9.97 Mbit/s at most.
        mix_case{"video_9_8M_mp2_192_too_much", 9.8e6, {kMp2_192}, true, false},
        mix_case{"video_9_8M_eight_audio_too_much", 9.8e6, {kMp2_192, kAc3_448, kMp2_384, kAc3_640, kMp2_192, kAc3_448, kMp2_384, kAc3_640}, true, false}),
    [](const testing::TestParamInfo<mix_case>& info) { return std::string(info.param.name); });

// The choice among the offered records: the earliest moment any may send, and among those that
// may then the one due first, the first in stream order where they are due at once.
struct choice_case {
  const char* name;
  struct offer {
    bool offered;
    double decodes;    // the packet's one unit leaves then
    double full_until;  // a unit of the buffer's whole size leaves then (0: empty buffer)
  };
  std::vector<offer> streams;
  bool at_once;
  int expected_stream;
  double expected_scr;
};

class SchedulerChoice : public testing::TestWithParam<choice_case> {};

TEST_P(SchedulerChoice, EarliestRoomThenEarliestDue) {
  const choice_case& c = GetParam();
  constexpr int32_t kBuffer = 8192;
  constexpr int32_t kPayload = 2000;
  constexpr double kClock = 1000;
  mux_streams records;
  for (const choice_case::offer& o : c.streams) {
    mux_stream& record = records.emplace_back(nullptr);
    record.buffer = decoder_buffer(kBuffer);
    record.send_ahead = kAudioSendAheadTicks;
    if (o.full_until > 0) {
      packet_load filling;
      filling.add(o.full_until, kBuffer);
      record.buffer.enter(0, filling);
    }
    record.pack.load.clear();
    record.pack.load.add(o.decodes, kPayload);
    record.offered = o.offered;
  }
  const pack_choice chosen = choose_pack(records, kClock, c.at_once);
  EXPECT_EQ(chosen.stream, c.expected_stream);
  if (c.expected_stream >= 0) {
    EXPECT_DOUBLE_EQ(chosen.scr, c.expected_scr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerChoice,
    testing::Values(
        choice_case{"nothing_offered", {{false, 9000, 0}, {false, 8000, 0}}, true, -1, 0},
        choice_case{"earlier_due_wins", {{true, 9000, 0}, {true, 8000, 0}}, true, 1, 1000},
        choice_case{"equal_due_first_in_order", {{true, 8000, 0}, {true, 8000, 0}, {true, 8000, 0}}, true, 0, 1000},
        choice_case{"not_offered_is_passed_over", {{false, 2000, 0}, {true, 9000, 0}}, true, 1, 1000},
        // The stream due first has no room before its buffer empties: the other goes now.
        choice_case{"room_before_due", {{true, 9000, 0}, {true, 3000, 5000}}, true, 0, 1000},
        // Neither has room now: the clock moves on to the first that has.
        choice_case{"clock_moves_to_first_room", {{true, 9000, 7000}, {true, 3000, 5000}}, true, 1,
                    5000 + kBufferMarginTicks},
        // Not at once: no packet goes further ahead than its send-ahead time.
        choice_case{"send_ahead_holds_back", {{true, 20000, 0}}, false, 0,
                    20000 - kPackTime - kBufferMarginTicks - kAudioSendAheadTicks}),
    [](const testing::TestParamInfo<choice_case>& info) { return std::string(info.param.name); });

// The buffer itself: room appears as units leave at their decoding times (and the margin).
TEST(DecoderBuffer, RoomComesAsUnitsLeave) {
  decoder_buffer buffer(4096);
  packet_load first;
  first.add(1000, 1500);
  first.add(2000, 500);
  buffer.enter(0, first);
  packet_load second;
  second.add(3000, 2000);
  buffer.enter(10, second);
  EXPECT_EQ(buffer.held(10), 4000);
  // 2000 more fit once the first unit (1500 bytes) and the second (500) have left.
  EXPECT_EQ(buffer.room_at(10, 96), 10);
  EXPECT_EQ(buffer.room_at(10, 1500), 1000 + kBufferMarginTicks);
  EXPECT_EQ(buffer.room_at(10, 2000), 2000 + kBufferMarginTicks);
  EXPECT_EQ(buffer.held(2000 + kBufferMarginTicks), 2000);
}

}  // namespace
