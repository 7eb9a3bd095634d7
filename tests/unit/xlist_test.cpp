// The bounded access-unit list and its scanner, run when the list is scanned or found empty:
// waiting for the first record, getelem/release, the buffer release that goes with it, a full
// list, time-outs.
// Audio packets are used where the kind of stream does not matter: their records are simple.
#include "index/xlist.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "buffer_feeder.h"
#include "pes_builder.h"
#include "stream_kind_names.h"
#include "test_support.h"

namespace {
using namespace std::chrono_literals;
using pes::Unit;

constexpr size_t kPayload = 20;  // audio records of 20 bytes, packets of 34

Unit audio_unit(int64_t header, double pts) {
  return Unit{header + 14, static_cast<int32_t>(kPayload), pts, unit_other};
}

TEST(XList, GetelemOnAnEmptyListReturnsOnceTheScannerAppends) {
  pes::Stream s;
  const auto headers = pes::add_audio_packets(s, 0xC0, 3, kPayload, 9000, 2160);
  CBuffer buffer(4096);
  pes::BufferFeeder feeder(buffer);
  feeder.feed(s.bytes, 200ms);
  xlist list(buffer, stream_kind::audio);
  EXPECT_EQ(pes::unit_of(list.getelem()), audio_unit(headers[0], 9000));
  EXPECT_EQ(list.sid(), 0xC0);
}

TEST(XList, GetelemKeepsTheRecordAndReleaseDropsItAndDiscardsUpToItsPosition) {
  pes::Stream s;
  const auto headers = pes::add_audio_packets(s, 0xC0, 4, kPayload, 1000, 100);  // three records, the fourth open
  CBuffer buffer(4096);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(buffer, stream_kind::audio);
  list.scan();
  ASSERT_EQ(list.count(), 3);

  const Unit a = audio_unit(headers[0], 1000), b = audio_unit(headers[1], 1100), c = audio_unit(headers[2], 1200);
  EXPECT_EQ(pes::unit_of(list.getelem()), a);
  EXPECT_EQ(pes::unit_of(list.getelem()), a);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(buffer.GetFillLevel(), s.size());  // nothing released yet

  list.release();
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(pes::unit_of(list.getelem()), b);
  EXPECT_EQ(buffer.GetFillLevel(), s.size() - a.pos);

  list.release();
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(pes::unit_of(list.getelem()), c);
  EXPECT_EQ(buffer.GetFillLevel(), s.size() - b.pos);
}

// A full list holds its scanner although the bytes of more units are there; each unit released
// makes room for one more at the next scan, in order.
TEST(XList, AFullListHoldsTheScannerUntilAUnitIsReleased) {
  constexpr int kMore = 5;
  pes::Stream s;
  const auto headers = pes::add_audio_packets(s, 0xC0, kMaxListElems + kMore + 1, kPayload, 0, 10);
  CBuffer buffer(8192);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(buffer, stream_kind::audio);
  list.scan();
  EXPECT_EQ(list.count(), kMaxListElems);
  list.scan();
  EXPECT_EQ(list.count(), kMaxListElems);

  for (int k = 0; k < kMore; ++k) {
    EXPECT_EQ(pes::unit_of(list.getelem()), audio_unit(headers[static_cast<size_t>(k)], 10.0 * k));
    list.release();
    EXPECT_EQ(list.count(), kMaxListElems - 1);
    list.scan();
    EXPECT_EQ(list.count(), kMaxListElems);
  }
  const std::vector<Unit> units = pes::take_units(list, kMaxListElems);
  for (int k = kMore; k < kMore + kMaxListElems; ++k) {
    EXPECT_EQ(units[static_cast<size_t>(k - kMore)], audio_unit(headers[static_cast<size_t>(k)], 10.0 * k));
  }
}

// A wait that gives up throws the loss with its message; the output loop ends the recording.

// The scanner keeps getting bytes (so its own wait never gives up) but never a record.
TEST(XListWait, GetelemAndSidOnAListThatStaysEmptyGiveUpWithTheirMessages) {
  for (stream_kind type : {stream_kind::audio, stream_kind::video}) {
    CBuffer buffer(65536);
    pes::BufferFeeder feeder(buffer);
    feeder.trickle(0xFF, 50ms);
    xlist list(buffer, type);
    EXPECT_EQ(pes::loss_message([&] { list.getelem(); }), "xlist::getelem timeout wait for data") << type;
    EXPECT_EQ(pes::loss_message([&] { list.sid(); }), "xlist::sid: timeout wait for data") << type;
    buffer.Stop();
  }
}

// A list that stays full while the scans go on gives up; the consumer gets every record indexed
// before, then the scanner's message.
struct FullListCase {
  const char* name;
  stream_kind type;
  const char* message;
};

pes::Stream more_units_than_a_list_holds(stream_kind type) {
  pes::Stream s;
  if (type == stream_kind::video) {
    s.add(pes::with_pts(0xE0, 0, pes::cat({pes::sequence_header(), pes::picture()})));
    for (int k = 1; k <= kMaxListElems + 1; ++k) s.add(pes::with_pts(0xE0, 3600u * k, pes::picture(20, k)));
  } else {
    pes::add_audio_packets(s, 0xC0, kMaxListElems + 10, kPayload, 0, 10);
  }
  return s;
}

class XListFullWait : public ::testing::TestWithParam<FullListCase> {};

TEST_P(XListFullWait, ScannerGivesUpAndTheConsumerGetsItsMessageAfterTheRecords) {
  const FullListCase& c = GetParam();
  const pes::Stream s = more_units_than_a_list_holds(c.type);
  CBuffer buffer(65536);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(buffer, c.type);
  ASSERT_TRUE(pes::wait_until(
      [&] {
        list.scan();
        return list.scanner_ended();
      },
      20s));
  EXPECT_EQ(list.count(), kMaxListElems);
  for (int k = 0; k < kMaxListElems; ++k) {
    list.getelem();
    list.release();
  }
  EXPECT_EQ(pes::loss_message([&] { list.getelem(); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(Scanners, XListFullWait,
                         ::testing::Values(FullListCase{"video", stream_kind::video, "m_fill_video: timeout waiting with all buffers filled"},
                                           FullListCase{"audio", stream_kind::audio, "m_fill_audio: timeout waiting with all buffers filled"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
