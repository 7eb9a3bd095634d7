// The video scanner: synchronisation on a sequence header behind a video PES header with a PTS,
// then one record per video PES packet from its first start code up to the next video PES
// header, with that packet's PTS and the kind of its first start code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buffer_feeder.h"
#include "index/header_fields.h"
#include "index/video_scanner.h"
#include "index/xlist.h"
#include "support/chunked_source.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using namespace std::chrono_literals;
using pes::Bytes;
using pes::cat;
using pes::PacketOptions;
using pes::Unit;

// Stands in on both sides of the comparison: the test writes it over the scanned position wherever
// the expected one is this value, so length, PTS and kind are still compared.
constexpr int64_t kAnyPos = -2;  // the record's position is not prescribed
// Compared with the whole captured standard error, so a packet without a PTS must warn exactly
// once, also when the scanner stops and resumes inside its header in the chunked runs.
const std::string kNoPtsWarning = "pes_pts: Tried to get PTS, but none available\n";

struct VideoCase {
  std::string name;
  pes::Stream stream;  // ends with a video PES header that closes the last expected record
  // The size matters too: it is the number of records scan_records needs for a complete result,
  // and the list must hold exactly that many.
  std::vector<Unit> expected;
  uint8_t sid = 0xE0;
  // Left empty, the case demands that the scanner prints nothing.
  std::string warnings;
  // Bytes expected to be added to the global padding_removed over the whole of scan_records. That
  // includes the chunked runs, which must therefore add nothing to the bytes of the one pass
  // through the list.
  int32_t padding_removed = 0;
};

// Record from the first start code at `from` up to the header at `next`.
Unit unit(int64_t from, int64_t next, double pts, int32_t kind, int32_t trailing_dropped = 0) {
  // The length runs to the first byte of the next header, less the zeros left out at the end; the
  // start never moves for them.
  return Unit{from, static_cast<int32_t>(next - from - trailing_dropped), pts, kind};
}

// An empty packet_length leaves the field to the packet builder; 0 is written as such, and the
// expected records stay the same, so their ends must come from the next header and not from the
// length field.
VideoCase sequence_gop_picture(uint8_t id, std::optional<int> packet_length) {
  VideoCase c;
  c.name = "sequence, GOP, picture packets of id " + std::to_string(id) +
           (packet_length ? " with PES_packet_length 0" : "");
  c.sid = id;
  pes::Stream& s = c.stream;
  // Returns the offset of the packet's first byte in the stream, from which the expected positions
  // are computed.
  auto video = [&](uint64_t pts, const Bytes& payload) {
    return s.add(pes::packet(id, payload, PacketOptions{pts, 0, packet_length}));
  };
  const int64_t h1 = video(1000, cat({pes::sequence_header(), pes::group_of_pictures(), pes::picture(40, 1)}));
  const int64_t h2 = video(4600, cat({pes::group_of_pictures(), pes::picture(40, 2)}));
  const int64_t h3 = video(8200, pes::picture(40, 3));
  // Has no record of its own in the expected list: its header only closes the record of h3.
  const int64_t h4 = video(11800, pes::picture(40, 4));
  // A PES header with a PTS takes 14 bytes: 9 fixed ones and 5 for the PTS. The payload, here
  // beginning with a start code, follows directly.
  c.expected = {unit(h1 + 14, h2, 1000, unit_sequence_header), unit(h2 + 14, h3, 4600, unit_group_of_pictures),
                unit(h3 + 14, h4, 8200, unit_other)};
  return c;
}

std::vector<VideoCase> video_cases() {
  std::vector<VideoCase> cases;
  cases.push_back(sequence_gop_picture(0xE0, std::nullopt));
  cases.push_back(sequence_gop_picture(0xEF, std::nullopt));
  cases.push_back(sequence_gop_picture(0xE0, 0));
  {
    VideoCase c;
    c.name = "sequence header behind a PES header without PTS is no sync point";
    pes::Stream& s = c.stream;
    // Has a PTS but no sequence header. Its 100 must not be carried over to the sequence header in
    // the next packet, which has no PTS of its own.
    s.add(pes::with_pts(0xE0, 100, pes::picture(30, 1)));
    s.add(pes::packet(0xE0, cat({pes::sequence_header(), pes::picture(30, 2)})));
    const int64_t h2 = s.add(pes::with_pts(0xE0, 300, cat({pes::sequence_header(), pes::picture(30, 3)})));
    const int64_t h3 = s.add(pes::with_pts(0xE0, 400, pes::picture(30, 4)));
    const int64_t h4 = s.add(pes::with_pts(0xE0, 500, pes::picture(30, 5)));
    c.expected = {unit(h2 + 14, h3, 300, unit_sequence_header), unit(h3 + 14, h4, 400, unit_other)};
    c.warnings = kNoPtsWarning;
    cases.push_back(std::move(c));
  }
  {
    VideoCase c;
    c.name = "sequence header before any PES header is no sync point";
    pes::Stream& s = c.stream;
    s.add(cat({pes::sequence_header(), pes::picture(30, 1)}));
    const int64_t h1 = s.add(pes::with_pts(0xE0, 700, cat({pes::sequence_header(), pes::picture(30, 2)})));
    const int64_t h2 = s.add(pes::with_pts(0xE0, 800, pes::picture(30, 3)));
    c.expected = {unit(h1 + 14, h2, 700, unit_sequence_header)};
    cases.push_back(std::move(c));
  }
  {
    // PTS 0 is a valid time and must not be taken for a missing one.
    VideoCase c;
    c.name = "PTS 0, first start codes behind junk and behind stuffing bytes";
    pes::Stream& s = c.stream;
    const int64_t h1 = s.add(pes::with_pts(0xE0, 0, cat({pes::sequence_header(), pes::picture(30, 1)})));
    // The record starts at the start code, not at the payload: 14 header bytes and 6 of filler
    // give h2 + 20.
    const int64_t h2 = s.add(pes::with_pts(0xE0, 3600, cat({pes::filler(6), pes::group_of_pictures(), pes::picture()})));
    // The same distance by another route: 14 header bytes, 3 stuffing bytes inside the header and
    // 3 of filler give h3 + 20.
    const int64_t h3 = s.add(pes::packet(0xE0, cat({pes::filler(3), pes::picture()}), PacketOptions{7200, 3, {}}));
    const int64_t h4 = s.add(pes::with_pts(0xE0, 10800, pes::picture()));
    c.expected = {unit(h1 + 14, h2, 0, unit_sequence_header), unit(h2 + 20, h3, 3600, unit_group_of_pictures),
                  unit(h3 + 20, h4, 7200, unit_other)};
    cases.push_back(std::move(c));
  }
  {
    // Tries both sides of the limit: 10 zeros lose 6, 4 lose none and 5 lose 1, which makes the 7
    // of padding_removed.
    VideoCase c;
    c.name = "trailing zeros beyond four are left out";
    pes::Stream& s = c.stream;
    const int64_t h1 = s.add(pes::with_pts(0xE0, 1000, cat({pes::sequence_header(), pes::picture(), pes::zeros(10)})));
    const int64_t h2 = s.add(pes::with_pts(0xE0, 2000, cat({pes::picture(), pes::zeros(4)})));
    const int64_t h3 = s.add(pes::with_pts(0xE0, 3000, cat({pes::picture(), pes::zeros(5)})));
    const int64_t h4 = s.add(pes::with_pts(0xE0, 4000, pes::picture()));
    c.expected = {unit(h1 + 14, h2, 1000, unit_sequence_header, 6), unit(h2 + 14, h3, 2000, unit_other),
                  unit(h3 + 14, h4, 3000, unit_other, 1)};
    c.padding_removed = 7;
    cases.push_back(std::move(c));
  }
  {
    VideoCase c;
    c.name = "payload without a start code gives an empty record";
    pes::Stream& s = c.stream;
    const int64_t h1 = s.add(pes::with_pts(0xE0, 1000, cat({pes::sequence_header(), pes::picture()})));
    // No start code can be found in eight 0xFF bytes. The packet still gets a record with its own
    // PTS, and the search must not run on into the picture of h3.
    const int64_t h2 = s.add(pes::with_pts(0xE0, 2000, pes::repeat(8, 0xFF)));
    const int64_t h3 = s.add(pes::with_pts(0xE0, 3000, pes::picture()));
    const int64_t h4 = s.add(pes::with_pts(0xE0, 4000, pes::picture()));
    c.expected = {unit(h1 + 14, h2, 1000, unit_sequence_header), Unit{kAnyPos, 0, 2000, unit_other},
                  unit(h3 + 14, h4, 3000, unit_other)};
    cases.push_back(std::move(c));
  }
  {
    VideoCase c;
    c.name = "packet without PTS after synchronisation";
    pes::Stream& s = c.stream;
    const int64_t h1 = s.add(pes::with_pts(0xE0, 1000, cat({pes::sequence_header(), pes::picture()})));
    const int64_t h2 = s.add(pes::packet(0xE0, pes::picture()));
    const int64_t h3 = s.add(pes::with_pts(0xE0, 3000, pes::picture()));
    // Without the 5 PTS bytes the payload starts at h2 + 9. The record carries kNoPts, not the
    // 1000 of the packet before.
    c.expected = {unit(h1 + 14, h2, 1000, unit_sequence_header), unit(h2 + 9, h3, kNoPts, unit_other)};
    c.warnings = kNoPtsWarning;
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(VideoScanner, OneRecordPerVideoPesPacket) {
  for (VideoCase& c : video_cases()) {
    SCOPED_TRACE(c.name);
    // The counter is global and keeps its value from case to case, so only the difference can be
    // checked.
    const int32_t removed_before = padding_removed.load();
    // The names bind to the members of ScanResult by position; a change of their order there must
    // be followed here.
    auto [units, sid, complete, count_after, printed, disagreement] =
        pes::scan_records(c.stream.bytes, stream_kind::video, c.expected.size());
    EXPECT_TRUE(complete) << "records: " << count_after;
    // An incomplete scan leaves units and sid at their defaults and skips the chunked runs, so
    // further checks would only add noise.
    if (!complete) continue;
    // Needed besides complete, which also holds when there are too many records.
    EXPECT_EQ(count_after, static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < units.size(); ++i) {
      if (c.expected[i].pos == kAnyPos) units[i].pos = kAnyPos;
    }
    EXPECT_EQ(units, c.expected);
    EXPECT_EQ(sid, c.sid);
    EXPECT_EQ(printed, c.warnings);
    EXPECT_EQ(padding_removed.load() - removed_before, c.padding_removed);
    EXPECT_EQ(disagreement, "");
  }
}

TEST(VideoScanner, BytesBeforeTheSynchronisingSequenceHeaderAreReleased) {
  pes::Stream s;
  s.add(pes::filler(100));
  s.add(pes::with_pts(0xE0, 100, pes::picture(200, 1)));
  const int64_t h1 = s.add(pes::with_pts(0xE0, 200, cat({pes::sequence_header(), pes::picture(30, 2)})));
  s.add(pes::with_pts(0xE0, 300, pes::picture(30, 3)));
  CBuffer buffer(65536);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(buffer, stream_kind::video);
  // Must come before the fill level is read: the list is still empty, and getelem is what runs the
  // scanner.
  EXPECT_EQ(list.getelem().pos, h1 + 14);
  // No record has been released here, so the bytes gone from the buffer are those the scanner gave
  // up while synchronising.
  EXPECT_EQ(buffer.GetFillLevel(), s.size() - (h1 + 14));
}

// A record is complete only with the four bytes of the next video PES header; the scanner goes on
// where it stopped as the bytes arrive.
TEST(VideoScanner, RecordIsAppendedOnceTheNextVideoPesHeaderHasArrived) {
  pes::Stream s;
  const int64_t h1 = s.add(pes::with_pts(0xE0, 1000, cat({pes::sequence_header(), pes::picture()})));
  const int64_t h2 = s.add(pes::with_pts(0xE0, 2000, pes::picture()));
  const int64_t h3 = s.add(pes::with_pts(0xE0, 3000, pes::picture()));
  support::chunked_source source(s.bytes);
  support::collected_units sink;
  video_scanner scanner;
  struct Step {
    int64_t arrived;
    size_t units;
  };
  // With h2 + 3, one byte of the second header is missing and no record is closed. h3 + 3 closes
  // the first record but not the second, and one byte more closes that as well.
  for (const Step step : {Step{h2 + 3, 0}, Step{h3 + 3, 1}, Step{h3 + 4, 2}}) {
    source.arrive_to(step.arrived);
    EXPECT_EQ(scanner.scan(source, sink), stream_scanner::progress::needs_bytes);
    ASSERT_EQ(sink.units.size(), step.units) << "arrived: " << step.arrived;
  }
  EXPECT_EQ(pes::unit_of(sink.units[0]), unit(h1 + 14, h2, 1000, unit_sequence_header));
  EXPECT_EQ(pes::unit_of(sink.units[1]), unit(h2 + 14, h3, 2000, unit_other));
  EXPECT_EQ(sink.stream_id, 0xE0);
}

// A full sink stops the scanner before it looks for the next unit; room lets it go on.
TEST(VideoScanner, AFullSinkHoldsTheScannerUntilThereIsRoom) {
  pes::Stream s;
  const int64_t h1 = s.add(pes::with_pts(0xE0, 1000, cat({pes::sequence_header(), pes::picture()})));
  const int64_t h2 = s.add(pes::with_pts(0xE0, 2000, pes::picture()));
  const int64_t h3 = s.add(pes::with_pts(0xE0, 3000, pes::picture()));
  s.add(pes::with_pts(0xE0, 4000, pes::picture()));
  support::chunked_source source(s.bytes);
  // Everything has arrived before the first scan, so only the sink can stop the scanner.
  source.arrive(s.bytes.size());
  support::collected_units sink(1);
  video_scanner scanner;
  EXPECT_EQ(scanner.scan(source, sink), stream_scanner::progress::sink_full);
  // Scanning again without room must change nothing: no second unit and no lost place.
  EXPECT_EQ(scanner.scan(source, sink), stream_scanner::progress::sink_full);
  ASSERT_EQ(sink.units.size(), 1u);
  // Marks the first unit as consumed, which makes room for one. The sink keeps it in units, so the
  // size grows to 2 while a single place is in use.
  sink.taken = 1;
  // The fourth header would close a third record too, but the second has filled the sink again.
  EXPECT_EQ(scanner.scan(source, sink), stream_scanner::progress::sink_full);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(pes::unit_of(sink.units[0]), unit(h1 + 14, h2, 1000, unit_sequence_header));
  EXPECT_EQ(pes::unit_of(sink.units[1]), unit(h2 + 14, h3, 2000, unit_other));
}

}  // namespace
