// A channel whose buffer is full while its consumer stands still: the reader must sleep, not spin,
// and once units are released it must go on from exactly where it stopped.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "channel_helpers.h"
#include "input/cstream.h"
#include "pes_reference.h"
#include "scratch_dir.h"
#include "sim_process.h"

namespace rx {
namespace {

constexpr int kAc3Pid = 0x201;  // 451,500 bytes a round: more than two audio buffers
constexpr auto kMeasured = std::chrono::seconds(5);
// The indexer ends the process when its list stays full for 2-3 s ("m_fill_audio: timeout waiting
// with all buffers filled"), so a unit is released now and then: the ring is full again within
// microseconds, and stays full for all but a sliver of the window.
constexpr auto kTrickle = std::chrono::milliseconds(250);
constexpr double kMaxCpuShare = 0.20;  // a spinning reader takes about 1.0
constexpr int kReleasedAfterwards = 40;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Releases the oldest unit; the buffer then starts where that unit starts. Returns that position.
stream_pos release_oldest(CStream& stream) {
  const stream_pos start = stream.list().getelem().pos;
  stream.list().release();
  return start;
}

TEST(FullBuffer, ReaderSleepsAndResumesWhereItStopped) {
  const Bytes& reference = sample_pes(kAc3Pid);
  ScratchDir dir;
  SimProcess sim(dir.path(), {"--speed", "0", "--loop"});
  ASSERT_GT(sim.stream_port(), 0) << "quorix-sim did not come up";
  auto stream = std::make_unique<CStream>(stream_kind::audio, "127.0.0.1", kAc3Pid, sim.stream_port(), 0, false, true, false);
  const int32_t full = stream->buffer().capacity() - 1;
  ASSERT_EQ(full, kAudioBufferSize - 1);
  ASSERT_EQ(wait_for_fill(*stream, full), full);
  ASSERT_TRUE(same_bytes(buffer_bytes(*stream, 0, full), reference, 0));

  stream_pos held_from = 0;
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_seconds();
  for (auto next = wall_start + kTrickle; next <= wall_start + kMeasured; next += kTrickle) {
    std::this_thread::sleep_until(next);
    held_from = release_oldest(*stream);
  }
  const double cpu = process_cpu_seconds() - cpu_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double share = cpu / wall;
  std::printf("idle CPU with a full buffer: %.1f%% of %.2f s wall (%.3f s CPU)\n", share * 100, wall, cpu);
  RecordProperty("idle_cpu_percent", std::to_string(share * 100));
  EXPECT_LT(share, kMaxCpuShare);

  // The freed space is taken up again right behind the held bytes, across the ring's end.
  for (int i = 0; i < kReleasedAfterwards; ++i) held_from = release_oldest(*stream);
  ASSERT_EQ(wait_for_fill(*stream, full), full);
  ASSERT_GT(held_from + full, stream->buffer().capacity()) << "the reader did not pass the ring's end";
  ASSERT_LE(static_cast<std::size_t>(held_from + full), reference.size()) << "past the first round";
  EXPECT_TRUE(same_bytes(buffer_bytes(*stream, held_from, full), reference, static_cast<std::size_t>(held_from)));
}

}  // namespace
}  // namespace rx
