// The audio scanner (MPEG audio 0xC0-0xDF, private stream 1 0xBD): synchronisation on a header
// whose successor of the same id is where its length says, then one record per PES packet, its
// payload, appended once the first 16 bytes of the following packet are there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buffer_feeder.h"
#include "index/header_fields.h"
#include "index/audio_scanner.h"
#include "index/xlist.h"
#include "support/chunked_source.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using namespace std::chrono_literals;
using pes::Bytes;
using pes::cat;
using pes::filler;
using pes::PacketOptions;
using pes::Unit;

const std::string kNoPtsWarning = "pes_pts: Tried to get PTS, but none available\n";

// A fixture precondition inside a case builder (no gtest assertion can return from there).
#define FIXTURE_CHECK(condition) \
  do {                                \
    if (!(condition)) std::abort();   \
  } while (0)

struct AudioCase {
  std::string name;
  pes::Stream stream;  // ends with a packet whose record stays open
  std::vector<Unit> expected;
  uint8_t sid = 0xC0;
  std::string warnings;         // the whole standard error output, or with contains_warnings:
  bool contains_warnings = false;  // a part of it ("" = anything)
};

// Adds a packet and returns the record its payload should give.
Unit add(pes::Stream& s, uint8_t id, size_t payload, std::optional<uint64_t> pts, int stuffing = 0,
         unsigned seed = 0) {
  const int64_t h = s.add(pes::packet(id, filler(payload, seed), PacketOptions{pts, stuffing, std::nullopt}));
  const int header_data = (pts ? 5 : 0) + stuffing;
  return Unit{h + 9 + header_data, static_cast<int32_t>(payload), pts ? static_cast<double>(*pts) : kNoPts,
              unit_other};
}

AudioCase back_to_back(uint8_t id) {
  AudioCase c;
  c.name = "L 2000 H 5 back to back, id " + std::to_string(id);
  c.sid = id;
  for (int k = 0; k < 6; ++k) add(c.stream, id, 1992, 5000 + 2160u * k, 0, static_cast<unsigned>(k));
  for (int k = 0; k < 5; ++k) c.expected.push_back(Unit{14 + 2006 * k, 1992, 5000.0 + 2160 * k, unit_other});
  return c;
}

std::vector<AudioCase> audio_cases() {
  std::vector<AudioCase> cases;
  cases.push_back(back_to_back(0xC0));
  cases.push_back(back_to_back(0xBD));
  cases.push_back(back_to_back(0xDF));
  {
    AudioCase c;
    c.name = "differing packet and header data lengths";
    pes::Stream& s = c.stream;
    c.expected = {add(s, 0xC0, 100, 10), add(s, 0xC0, 37, 20, 4), add(s, 0xC0, 300, 30, 10), add(s, 0xC0, 1, 40),
                  add(s, 0xC0, 9000 - 8, 50)};  // PES_packet_length 9000 is still plausible
    add(s, 0xC0, 10, 60);
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "PES_packet_length 9001 while indexing";
    pes::Stream& s = c.stream;
    const Unit a = add(s, 0xC0, 200, 1), b = add(s, 0xC0, 200, 2);
    add(s, 0xC0, 9001 - 8, 3);
    const Unit d = add(s, 0xC0, 200, 4), e = add(s, 0xC0, 200, 5);
    add(s, 0xC0, 200, 6);
    c.expected = {a, b, d, e};
    c.warnings = "m_fill_audio: not plausible audio length: 9001\n";
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "packet followed by junk while indexing";
    pes::Stream& s = c.stream;
    const Unit a = add(s, 0xC0, 100, 1);
    add(s, 0xC0, 100, 2);
    s.add(Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAB, 0xCD});
    const Unit d = add(s, 0xC0, 100, 4), e = add(s, 0xC0, 100, 5);
    add(s, 0xC0, 100, 6);
    c.expected = {a, d, e};
    c.warnings = "m_fill_audio: next audio frame failed, found: DD\n";
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "header data longer than the packet while indexing";
    pes::Stream& s = c.stream;
    const Unit a = add(s, 0xC0, 100, 1), b = add(s, 0xC0, 100, 2);
    // Header data length 20 but PES_packet_length 22, one short of 3 + 20: where the length says
    // the next packet begins, it does (its first byte is the last byte of the header data).
    Bytes bad = pes::packet(0xC0, {}, PacketOptions{3, 15, 22});
    bad.pop_back();
    s.add(bad);
    const Unit d = add(s, 0xC0, 100, 4), e = add(s, 0xC0, 100, 5);
    add(s, 0xC0, 100, 6);
    c.expected = {a, b, d, e};
    c.warnings = "m_fill_audio: ";
    c.contains_warnings = true;
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "header data longer than the packet while synchronising";
    pes::Stream& s = c.stream;
    s.add(pes::packet(0xC0, {}, PacketOptions{3, 15, 10}));
    const Unit a = add(s, 0xC0, 100, 1), b = add(s, 0xC0, 100, 2);
    add(s, 0xC0, 100, 6);
    c.expected = {a, b};
    c.contains_warnings = true;
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "packets without PTS";
    pes::Stream& s = c.stream;
    c.expected = {add(s, 0xC0, 100, std::nullopt), add(s, 0xC0, 100, 2), add(s, 0xC0, 100, std::nullopt),
                  add(s, 0xC0, 100, 4)};
    add(s, 0xC0, 100, 5);
    c.warnings = kNoPtsWarning + kNoPtsWarning;
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "other ids before the audio are passed over";
    c.sid = 0xC2;
    pes::Stream& s = c.stream;
    for (uint8_t id : {0xBE, 0xBE, 0xE0, 0xE0, 0xBF, 0xBF}) s.add(pes::with_pts(id, 1, filler(50)));
    c.expected = {add(s, 0xC2, 100, 1), add(s, 0xC2, 100, 2)};
    add(s, 0xC2, 100, 3);
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "start code in junk before synchronisation, no id where its successor would be";
    pes::Stream& s = c.stream;
    // PES_packet_length 32, no PTS flag (the junk's byte 7), byte 41 is not C0.
    Bytes junk = cat({pes::start_code(0xC0), Bytes{0x00, 0x20}, filler(54)});
    FIXTURE_CHECK(junk[41] != 0xC0 && (junk[7] & 0x80) == 0);
    s.add(junk);
    c.expected = {add(s, 0xC0, 100, 1), add(s, 0xC0, 100, 2)};
    add(s, 0xC0, 100, 3);
    c.warnings = kNoPtsWarning;
    cases.push_back(std::move(c));
  }
  {
    AudioCase c;
    c.name = "start code in junk before synchronisation, id byte where its successor would be";
    pes::Stream& s = c.stream;
    // Header with PTS and PES_packet_length 32: "successor" at 38, whose id byte 41 is C0 but
    // bytes 38..40 are no start code prefix. Its payload 14..37 becomes a record.
    Bytes junk = pes::packet(0xC0, filler(46), PacketOptions{77, 0, 32});
    junk[41] = 0xC0;
    s.add(junk);
    c.expected = {Unit{14, 24, 77, unit_other}, add(s, 0xC0, 100, 1), add(s, 0xC0, 100, 2)};
    add(s, 0xC0, 100, 3);
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(AudioScanner, OneRecordPerPacketPayload) {
  for (AudioCase& c : audio_cases()) {
    SCOPED_TRACE(c.name);
    const auto [units, sid, complete, count_after, printed, disagreement] =
        pes::scan_records(c.stream.bytes, stream_kind::audio, c.expected.size());
    EXPECT_TRUE(complete) << "records: " << count_after;
    if (!complete) continue;
    EXPECT_EQ(count_after, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(units, c.expected);
    EXPECT_EQ(sid, c.sid);
    if (c.contains_warnings) {
      EXPECT_NE(printed.find(c.warnings), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed, c.warnings);
    }
    EXPECT_EQ(disagreement, "");
  }
}

TEST(AudioScanner, RecordIsAppendedOnceSixteenBytesOfTheNextPacketHaveArrived) {
  pes::Stream s;
  const Unit a = add(s, 0xC0, 100, 1);
  const int64_t next = s.size();
  const Unit b = add(s, 0xC0, 100, 2);
  const int64_t third = s.size();
  add(s, 0xC0, 100, 3);

  support::chunked_source source(s.bytes);
  support::collected_units sink;
  audio_scanner scanner;
  struct Step {
    int64_t arrived;
    size_t units;
  };
  for (const Step step : {Step{next + 15, 0}, Step{next + 16, 1}, Step{third + 15, 1}, Step{third + 16, 2}}) {
    source.arrive_to(step.arrived);
    EXPECT_EQ(scanner.scan(source, sink), stream_scanner::progress::needs_bytes);
    ASSERT_EQ(sink.units.size(), step.units) << "arrived: " << step.arrived;
  }
  EXPECT_EQ(pes::unit_of(sink.units[0]), a);
  EXPECT_EQ(pes::unit_of(sink.units[1]), b);
  EXPECT_EQ(sink.stream_id, 0xC0);
}

}  // namespace
