// When waits give up: time the output spends blocked does not count as silence of the stream, so
// a slow disk or a pausing pipe reader holds the input back instead of ending the recording.
#include "base/wait_deadline.h"

#include <gtest/gtest.h>

#include <atomic>

#include <future>
#include <thread>

#include "buffer_feeder.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using namespace std::chrono_literals;

// Longer than the silence limit: a wait that counted it would give up.
constexpr auto kBlockedOutput = kSilenceLimit + 1s;

// An output operation that lasts `length`, in a thread of its own; `then` runs before it ends.
template <typename Then>
std::thread blocked_output(std::chrono::milliseconds length, Then then) {
  std::promise<void> begun;
  auto started = begun.get_future();
  std::thread t([length, then, begun = std::move(begun)]() mutable {
    output_blocking blocked;
    begun.set_value();
    std::this_thread::sleep_for(length);
    then();
  });
  started.wait();
  return t;
}

TEST(ActivityMark, QuietTimeLeavesOutTheTimeTheOutputWasBlocked) {
  const auto before = wait_clock::now();
  activity_mark mark;
  blocked_output(100ms, [] {}).join();
  const auto now = wait_clock::now();
  EXPECT_LE(mark.quiet_for(now), (now - before) - 100ms);
  EXPECT_GE(mark.quiet_for(now), wait_clock::duration::zero());
}

TEST(BlockedOutput, HoldsBackAWaitForStreamData) {
  CBuffer buffer(64);
  ASSERT_TRUE(pes::write_now(buffer, pes::Bytes(5, 0x11)));
  // The data comes only after the silence limit, while the output is still blocked.
  std::thread output = blocked_output(std::chrono::duration_cast<std::chrono::milliseconds>(kBlockedOutput), [] {});
  pes::BufferFeeder feeder(buffer);
  feeder.feed(pes::Bytes(4, 0x22), std::chrono::duration_cast<std::chrono::milliseconds>(kBlockedOutput - 500ms));
  uint8_t copy[4];
  EXPECT_EQ(pes::loss_message([&] { buffer.CopyBuffer(3, copy, 4); }), "");
  output.join();
  EXPECT_EQ(copy[0], 0x11);
  EXPECT_EQ(copy[3], 0x22);
}

TEST(BlockedOutput, HoldsBackAScannerWhoseListIsFull) {
  pes::Stream s;
  pes::add_audio_packets(s, 0xC0, kMaxListElems + 10, 20, 0, 10);
  CBuffer buffer(65536);
  ASSERT_TRUE(pes::write_now(buffer, s.bytes));
  // Blocked from before the list fills until after the silence limit, the list scanned meanwhile.
  std::atomic<bool> over{false};
  std::thread output =
      blocked_output(std::chrono::duration_cast<std::chrono::milliseconds>(kBlockedOutput), [&] { over = true; });
  xlist list(buffer, stream_kind::audio);
  list.scan();
  ASSERT_EQ(list.count(), kMaxListElems);
  while (!over.load()) {
    list.scan();
    std::this_thread::sleep_for(10ms);
  }
  output.join();
  list.scan();
  EXPECT_FALSE(list.scanner_ended());
  list.getelem();
  list.release();
  list.scan();
  EXPECT_EQ(list.count(), kMaxListElems) << "the scanner did not go on";
  EXPECT_FALSE(list.scanner_ended());
}

}  // namespace
