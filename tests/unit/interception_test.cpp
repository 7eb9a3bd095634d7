// Fatal errors intercepted, as the fuzz targets run: a fatal condition is an exception out of the
// thread that met it, and nothing waits for data that can no longer come. Interception is
// process-wide and stays on, hence an executable of its own.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "buffer_feeder.h"
#include "index/xlist.h"
#include "input/cbuffer.h"
#include "input/cstream.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using pes::cat;

template <typename F>
std::string fatal_message_of(F f) {
  try {
    f();
  } catch (const fatal_condition& condition) {
    return condition.message;
  }
  return "(no fatal condition)";
}

// A buffer holding `bytes` whose writer has ended.
std::unique_ptr<CBuffer> ended_buffer(const std::vector<uint8_t>& bytes) {
  auto buffer = std::make_unique<CBuffer>(65536);
  EXPECT_TRUE(pes::write_now(*buffer, bytes));
  buffer->MarkEnd();
  return buffer;
}

class Interception : public testing::Test {
 protected:
  void SetUp() override { intercept_fatal_errors(); }
};

TEST_F(Interception, ACopyPastTheEndOfAnEndedBufferTakesItsTimeOutPathWhileItsBytesStayReadable) {
  const std::vector<uint8_t> bytes = cat({pes::filler(100), pes::start_code(0xC0), pes::filler(50)});
  const auto buffer = ended_buffer(bytes);
  uint8_t out[200];
  EXPECT_EQ(fatal_message_of([&] { buffer->CopyBuffer(100, out, 55); }), "CopyBuffer: timeout waiting for data");
  EXPECT_TRUE(buffer->ended());
  EXPECT_EQ(buffer->search(0, buffer->capacity(), 0xE0, 0xF0, nullptr, nullptr), byte_source::kNotYet);
  EXPECT_EQ(buffer->search(0, buffer->capacity(), 0xC0, 0xFF, nullptr, nullptr), 100);
  buffer->CopyBuffer(100, out, 54);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 54), std::vector<uint8_t>(bytes.begin() + 100, bytes.end()));
}

TEST_F(Interception, AScannerThatMeetsAFatalConditionEndsAndItsListGivesUpAfterTheLastRecord) {
  pes::Stream s;
  const std::vector<int64_t> headers = pes::add_audio_packets(s, 0xC0, 4, 300, 9000, 2160);
  const auto buffer = ended_buffer(s.bytes);
  xlist list(*buffer, stream_kind::audio);
  // A record is appended once the next header is in: the last packet's never is.
  const std::vector<pes::Unit> units = pes::take_units(list, 3);
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].pos, headers[i] + 14);
    EXPECT_EQ(units[i].len, 300);
  }
  EXPECT_EQ(fatal_message_of([&] { list.getelem(); }), "xlist::getelem timeout wait for data");
  EXPECT_TRUE(list.scanner_ended());
}

TEST_F(Interception, AChannelWhoseFirstUnitNeverComesThrowsLeavesNoThreadAndTheStoppedBufferToItsOwner) {
  // Video without a sequence header: the scanner never synchronises.
  const std::vector<uint8_t> bytes = cat({pes::with_pts(0xE0, 3600, pes::picture(40, 1)),
                                          pes::with_pts(0xE0, 7200, pes::picture(40, 2))});
  std::thread([] {}).join();  // runtimes that start a thread of their own at the first one have done so
  const std::set<int> before = pes::thread_ids();
  const std::unique_ptr<CBuffer> buffer = ended_buffer(bytes);
  EXPECT_EQ(fatal_message_of([&] { CStream channel(stream_kind::video, buffer.get()); }),
            "xlist::sid: timeout wait for data");
  EXPECT_EQ(pes::threads_left(before), std::set<int>{});
  EXPECT_TRUE(buffer->stopping());  // and left to its owner, whose writer would now end
}

}  // namespace
