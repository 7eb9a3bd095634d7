// The bounded access-unit list between a scanner thread and the output side: waiting for the
// first record, getelem/release, the buffer release that goes with it, a full list, time-outs.
// Audio packets are used where the kind of stream does not matter: their records are simple.
#include "index/xlist.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "buffer_feeder.h"
#include "pes_builder.h"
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
  xlist list(&buffer, type_audio);
  std::thread late_writer([&] {
    std::this_thread::sleep_for(200ms);
    feeder.feed(s.bytes);
  });
  EXPECT_EQ(pes::unit_of(list.getelem()), audio_unit(headers[0], 9000));
  EXPECT_EQ(list.sid(), 0xC0);
  late_writer.join();
}

TEST(XList, GetelemKeepsTheRecordAndReleaseDropsItAndDiscardsUpToItsPosition) {
  pes::Stream s;
  const auto headers = pes::add_audio_packets(s, 0xC0, 4, kPayload, 1000, 100);  // three records, the fourth open
  CBuffer buffer(4096);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(&buffer, type_audio);
  ASSERT_TRUE(pes::wait_until([&] { return list.count() == 3; }, pes::kRecordWait));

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

// A full list holds its scanner until a quarter of it is free again (not at every released
// record), well before the scanner's time-out; then the scanner fills it up in order.
TEST(XList, AFullListHoldsTheScannerUntilAQuarterIsReleased) {
  constexpr int kQuarter = kMaxListElems / 4;
  pes::Stream s;
  const auto headers = pes::add_audio_packets(s, 0xC0, kMaxListElems + kQuarter + 5, kPayload, 0, 10);
  CBuffer buffer(8192);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  xlist list(&buffer, type_audio);
  ASSERT_TRUE(pes::wait_until([&] { return list.count() == kMaxListElems; }, pes::kRecordWait));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(list.count(), kMaxListElems);  // the 101st waits, although its bytes are there

  for (int k = 0; k < kQuarter - 1; ++k) {
    EXPECT_EQ(pes::unit_of(list.getelem()), audio_unit(headers[static_cast<size_t>(k)], 10.0 * k));
    list.release();
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(list.count(), kMaxListElems - (kQuarter - 1)) << "woken before a quarter was free";

  list.getelem();  // the output side reads before releasing
  list.release();
  ASSERT_TRUE(pes::wait_until([&] { return list.count() == kMaxListElems; }, pes::kRecordWait));
  const std::vector<Unit> units = pes::take_units(list, kMaxListElems);
  for (int k = kQuarter; k < kQuarter + kMaxListElems; ++k) {
    EXPECT_EQ(units[static_cast<size_t>(k - kQuarter)], audio_unit(headers[static_cast<size_t>(k)], 10.0 * k));
  }
}

class XListDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { pes::use_threadsafe_death_tests(); }
};

// The scanner keeps getting bytes (so its own wait never times out) but never a record.
TEST_F(XListDeathTest, GetelemOnAListThatStaysEmptyTimesOut) {
  EXPECT_EXIT(
      {
        CBuffer buffer(65536);
        pes::BufferFeeder feeder(buffer);
        feeder.trickle(0xFF, 50ms);
        xlist list(&buffer, type_audio);
        list.getelem();
      },
      ::testing::ExitedWithCode(1), pes::last_lines("xlist::getelem timeout wait for data"));
}

TEST_F(XListDeathTest, SidOnAListThatStaysEmptyTimesOut) {
  EXPECT_EXIT(
      {
        CBuffer buffer(65536);
        pes::BufferFeeder feeder(buffer);
        feeder.trickle(0xFF, 50ms);
        xlist list(&buffer, type_video);
        list.sid();
      },
      ::testing::ExitedWithCode(1), pes::last_lines("xlist::sid: timeout wait for data"));
}

TEST_F(XListDeathTest, VideoScannerWithAFullListTimesOut) {
  pes::Stream s;
  s.add(pes::with_pts(0xE0, 0, pes::cat({pes::sequence_header(), pes::picture()})));
  for (int k = 1; k <= kMaxListElems + 1; ++k) s.add(pes::with_pts(0xE0, 3600u * k, pes::picture(20, k)));
  EXPECT_EXIT(
      {
        CBuffer buffer(65536);
        if (!pes::write_now(buffer, s.bytes)) std::abort();
        xlist list(&buffer, type_video);
        std::this_thread::sleep_for(20s);
      },
      ::testing::ExitedWithCode(1), pes::last_lines("m_fill_video: timeout waiting with all buffers filled"));
}

TEST_F(XListDeathTest, AudioScannerWithAFullListTimesOut) {
  pes::Stream s;
  pes::add_audio_packets(s, 0xC0, kMaxListElems + 10, kPayload, 0, 10);
  EXPECT_EXIT(
      {
        CBuffer buffer(65536);
        if (!pes::write_now(buffer, s.bytes)) std::abort();
        xlist list(&buffer, type_audio);
        std::this_thread::sleep_for(20s);
      },
      ::testing::ExitedWithCode(1), pes::last_lines("m_fill_audio: timeout waiting with all buffers filled"));
}

}  // namespace
