// The writer thread and the streams' buffers: whole buffers in order, the bound of the queue, and
// what a failed write or a process end for an error leaves in every file. Each test works in a
// directory of its own.
#include "output/output_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"
#include "death_test_dir.h"
#include "output/output_file.h"
#include "output/output_stream.h"
#include "support/file_contents.h"
#include "support/regex_text.h"
#include "support/temp_dir.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr const char* kLoopMessage = "generate_mux_stream: fwrite failed";

// Unit `index` of `size` bytes: every byte tells the unit and its place in it.
bytes unit(int index, size_t size) {
  bytes u(size);
  for (size_t i = 0; i < size; ++i) u[i] = static_cast<uint8_t>(index * 7 + i);
  return u;
}

// What `count` units of `size` bytes, numbered from `first`, are back to back.
bytes units(int first, int count, size_t size) {
  bytes all;
  for (int i = first; i < first + count; ++i) {
    const bytes u = unit(i, size);
    all.insert(all.end(), u.begin(), u.end());
  }
  return all;
}

void put_units(output_stream* stream, int first, int count, size_t size) {
  for (int i = first; i < first + count; ++i) {
    const bytes u = unit(i, size);
    stream->put_unit(u.data(), u.size(), kLoopMessage);
  }
}

constexpr int kUnitsPerBuffer = static_cast<int>(kOutputBufferSize / 2048);  // of 2048 bytes

// Bytes waiting in a pipe, -1 when it cannot be asked.
int bytes_in_pipe(int read_end) {
  int n = 0;
  return ioctl(read_end, FIONREAD, &n) == 0 ? n : -1;
}

// Everything a pipe delivers until its writer closes it; a failed read ends it early.
bytes read_to_end(int fd) {
  bytes received;
  uint8_t chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) received.insert(received.end(), chunk, chunk + n);
  return received;
}

template <typename Pred>
bool wait_until(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class OutputWriter : public testing::Test {
 protected:
  void SetUp() override { set_announcements(false); }
  void TearDown() override {
    set_announcements(true);
    loop_files = false;
  }
  output_stream* open(const std::string& base) {
    int counter = 1;
    return open_output_file(nullptr, (dir_ + "/" + base).c_str(), "vob", counter);
  }
  std::string path(const std::string& base) const { return dir_ + "/" + base + "1.vob"; }

  qtest::TempDir temp_;
  const std::string dir_ = temp_.path();
};

struct hand_over_case {
  const char* name;
  std::vector<std::pair<size_t, int>> runs;  // unit size, how many
  uint64_t buffers;                          // handed over before the close
};
void PrintTo(const hand_over_case& c, std::ostream* os) { *os << c.name; }

class OutputWriterHandOver : public OutputWriter, public testing::WithParamInterface<hand_over_case> {};

// A buffer goes to the writer once it holds 256 KiB, never with a unit cut in two; the file holds
// every unit in the order put.
TEST_P(OutputWriterHandOver, WholeBuffersInOrder) {
  const hand_over_case& c = GetParam();
  output_writer& writer = output_writer::instance();
  output_stream* stream = open("units_");
  const uint64_t before = writer.handed_over();
  bytes expected;
  int index = 0;
  for (const auto& [size, count] : c.runs) {
    put_units(stream, index, count, size);
    const bytes run = units(index, count, size);
    expected.insert(expected.end(), run.begin(), run.end());
    index += count;
  }
  EXPECT_EQ(writer.handed_over() - before, c.buffers);
  close_output_file(stream);
  EXPECT_EQ(writer.handed_over() - before, c.buffers + 1) << "the close hands over the last buffer";
  EXPECT_TRUE(qtest::read_binary_file(path("units_")) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, OutputWriterHandOver,
    testing::Values(hand_over_case{"packs_one_short", {{2048, 127}}, 0},
                    hand_over_case{"packs_exactly_one_buffer", {{2048, 128}}, 1},
                    hand_over_case{"packs_three_buffers", {{2048, 3 * 128 + 5}}, 3},
                    // 4 x 65535 stays below 256 KiB; the fifth fits behind them and fills it.
                    hand_over_case{"largest_packets_four", {{65535, 4}}, 0},
                    hand_over_case{"largest_packets_five", {{65535, 5}}, 1},
                    // Many small units end a buffer before its size does.
                    hand_over_case{"tiny_units", {{1, kMaxUnitsPerBuffer + 3}}, 1},
                    // A unit larger than the room left goes into the next buffer, whole.
                    hand_over_case{"unit_beyond_the_room", {{2048, 120}, {100000, 1}}, 1},
                    hand_over_case{"unit_larger_than_a_buffer", {{10, 3}, {kOutputBufferCapacity + 10, 1}}, 2}),
    [](const testing::TestParamInfo<hand_over_case>& info) { return std::string(info.param.name); });

// While the writer cannot write (the pipe's reader stands still), the loop fills the queue and
// then waits for room; once the reader goes on, everything arrives in order.
TEST_F(OutputWriter, FullQueueHoldsTheLoopBack) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  output_writer& writer = output_writer::instance();
  auto* stream = new output_stream(pipe_ends[1], "test pipe", false);
  constexpr int kUnits = static_cast<int>(kQueuedBuffers + 4) * kUnitsPerBuffer;
  std::atomic<int> put{0};
  std::thread loop([&] {
    for (int i = 0; i < kUnits; ++i) {
      put_units(stream, i, 1, 2048);
      put.store(i + 1);
    }
    close_output_file(stream);
  });
  // The loop also waits for room when it fills the queue before the writer has taken the first
  // buffer: only bytes in the pipe show that the writer holds one and stands still. Looked at in
  // this order, each condition stays true once seen, as the writer cannot go on.
  ASSERT_TRUE(wait_until([&] {
    return bytes_in_pipe(pipe_ends[0]) > 0 && writer.queued() == kQueuedBuffers && writer.loop_waits_for_room();
  }));
  // One buffer in the writer's hands, the queue full, the next buffer's last unit being put.
  EXPECT_EQ(writer.queued(), kQueuedBuffers);
  EXPECT_EQ(put.load(), static_cast<int>(kQueuedBuffers + 2) * kUnitsPerBuffer - 1);
  const bytes received = read_to_end(pipe_ends[0]);
  loop.join();
  close(pipe_ends[0]);
  EXPECT_EQ(put.load(), kUnits);
  EXPECT_TRUE(received == units(0, kUnits, 2048)) << received.size() << " bytes received";
}

// A pipe with room for a whole buffer takes it from the loop's own thread: the bytes are in the
// pipe when the hand-over returns. Once the reader falls behind, the buffers go through the writer
// again, behind the one already written, in order.
TEST_F(OutputWriter, PipeWithRoomTakesTheBufferAtOnce) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  constexpr int kPipeCapacity = static_cast<int>(2 * kOutputBufferSize);
  ASSERT_EQ(fcntl(pipe_ends[1], F_SETPIPE_SZ, kPipeCapacity), kPipeCapacity);
  output_writer& writer = output_writer::instance();
  auto* stream = new output_stream(pipe_ends[1], "test pipe", false);
  const uint64_t before = writer.handed_over();
  put_units(stream, 0, kUnitsPerBuffer, 2048);
  EXPECT_EQ(bytes_in_pipe(pipe_ends[0]), static_cast<int>(kOutputBufferSize));
  EXPECT_EQ(writer.handed_over() - before, 1u);
  // The pipe's room is now less than a buffer: this one and the rest wait for the reader.
  constexpr int kMoreUnits = 3 * kUnitsPerBuffer + 7;
  std::thread loop([&] {
    put_units(stream, kUnitsPerBuffer, kMoreUnits, 2048);
    close_output_file(stream);
  });
  const bytes received = read_to_end(pipe_ends[0]);
  loop.join();
  close(pipe_ends[0]);
  EXPECT_TRUE(received == units(0, kUnitsPerBuffer + kMoreUnits, 2048)) << received.size() << " bytes received";
}

// Standard output into a pipe is widened to four buffers, so that a reader two buffers behind
// still leaves the loop room to write the next one itself.
TEST_F(OutputWriter, StandardOutputPipeTakesABufferWithTheReaderTwoBehind) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  output_writer& writer = output_writer::instance();
  auto* stream = new output_stream(pipe_ends[1], "standard output", true);
  EXPECT_EQ(fcntl(pipe_ends[1], F_GETPIPE_SZ), static_cast<int>(4 * kOutputBufferSize));
  const bytes unread(2 * kOutputBufferSize, 0x47);
  ASSERT_EQ(write(pipe_ends[1], unread.data(), unread.size()), static_cast<ssize_t>(unread.size()));
  const uint64_t before = writer.handed_over();
  put_units(stream, 0, kUnitsPerBuffer, 2048);
  EXPECT_EQ(bytes_in_pipe(pipe_ends[0]), static_cast<int>(3 * kOutputBufferSize));
  EXPECT_EQ(writer.handed_over() - before, 1u);
  // Read while closing: without the room, the writer still holds the buffer until the reader goes on.
  bytes received;
  std::thread reader([&] { received = read_to_end(pipe_ends[0]); });
  close_output_file(stream);
  reader.join();
  close(pipe_ends[0]);
  ASSERT_EQ(received.size(), unread.size() + kOutputBufferSize);
  received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(unread.size()));
  EXPECT_TRUE(received == units(0, kUnitsPerBuffer, 2048));
}

class OutputWriterDeath : public DeathTestDir {
 protected:
  void SetUp() override {
    DeathTestDir::SetUp();
    set_announcements(false);
  }
  void TearDown() override {
    set_announcements(true);
    DeathTestDir::TearDown();
  }
  output_stream* open(const std::string& base) const {
    int counter = 1;
    return open_output_file(nullptr, (dir_ + "/" + base).c_str(), "vob", counter);
  }
  std::string path(const std::string& base) const { return dir_ + "/" + base + "1.vob"; }
};

// Files may grow to kFileLimit bytes. The writer's write of "packs" fails part way through its
// second buffer; the process end then writes out what the other streams hold: "big" goes past
// the limit as well, "small" fits. Every file ends with its last whole unit.
TEST_F(OutputWriterDeath, FailedWriteCutsEveryFileBackToItsLastWholeUnit) {
  constexpr rlim_t kFileLimit = 300000;
  const auto record = [this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileLimit, kFileLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    output_stream* small = open("small_");
    output_stream* big = open("big_");
    output_stream* packs = open("packs_");
    put_units(small, 0, 10, 700);
    put_units(big, 0, 400, 1000);  // 263 units go to the writer, the rest stay in the buffer
    put_units(packs, 0, 256, 2048);
    close_output_file(packs);
  };
  EXPECT_EXIT(record(), testing::ExitedWithCode(1), "^" + qtest::regex_escape(path("packs_") + ": write: File too large\n" + kLoopMessage + "\n") + "$");
  EXPECT_TRUE(qtest::read_binary_file(path("packs_")) == units(0, 146, 2048));  // 299008 bytes
  EXPECT_TRUE(qtest::read_binary_file(path("big_")) == units(0, 300, 1000));
  EXPECT_TRUE(qtest::read_binary_file(path("small_")) == units(0, 10, 700));
}

// A fatal error of another thread finds units handed over and units still in a stream's buffer:
// all of them reach the files before the process ends.
TEST_F(OutputWriterDeath, FatalErrorElsewhereWritesOutEverything) {
  EXPECT_EXIT(
      {
        output_stream* a = open("a_");
        output_stream* b = open("b_");
        put_units(a, 0, 300, 2048);
        put_units(b, 0, 3, 5000);
        std::thread([] { fatal_error("xlist::getelem timeout wait for data"); }).join();
      },
      testing::ExitedWithCode(1), "^xlist::getelem timeout wait for data\n$");
  EXPECT_TRUE(qtest::read_binary_file(path("a_")) == units(0, 300, 2048));
  EXPECT_TRUE(qtest::read_binary_file(path("b_")) == units(0, 3, 5000));
}

struct failing_output {
  const char* name;
  bool closed_pipe;      // else a name that leads to /dev/full
  int units;             // of 2048 bytes, before the close
  const char* expected;  // standard error, {} standing for the file's name
};
void PrintTo(const failing_output& c, std::ostream* os) { *os << c.name; }

class OutputWriterFailure : public OutputWriterDeath, public testing::WithParamInterface<failing_output> {};

// A descriptor that refuses every byte: the message names the output and the reason; a buffer
// that was full fails with the loop's message, the last one with the close's.
TEST_P(OutputWriterFailure, EndsWithTheMessageOfTheFailedStep) {
  const failing_output& c = GetParam();
  std::string name = "standard output";
  if (!c.closed_pipe) name = path("full_");
  std::string expected = c.expected;
  expected.replace(expected.find("{}"), 2, name);
  EXPECT_EXIT(
      {
        output_stream* stream;
        int counter = 1;
        if (c.closed_pipe) {
          std::signal(SIGPIPE, SIG_IGN);
          int ends[2];
          if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
          close(ends[0]);
          stream = open_output_file(nullptr, "-", "vob", counter);
        } else {
          if (symlink("/dev/full", path("full_").c_str()) != 0) std::_Exit(3);
          loop_files = true;  // the name is used as it is
          stream = open_output_file(nullptr, (dir_ + "/full_").c_str(), "vob", counter);
        }
        put_units(stream, 0, c.units, 2048);
        close_output_file(stream);
      },
      testing::ExitedWithCode(1), "^" + qtest::regex_escape(expected) + "$");
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, OutputWriterFailure,
    testing::Values(
        failing_output{"closed_pipe_full_buffer", true, 200,
                       "{}: its reader closed it, nothing more can be written (write: Broken pipe)\n"
                       "generate_mux_stream: fwrite failed\n"},
        failing_output{"full_device_full_buffer", false, 200,
                       "{}: write: No space left on device\ngenerate_mux_stream: fwrite failed\n"},
        failing_output{"full_device_at_the_close", false, 3,
                       "{}: close: No space left on device\ncannot write output file: close failed\n"}),
    [](const testing::TestParamInfo<failing_output>& info) { return std::string(info.param.name); });

// The /proc status text of the thread named quorix-writer, if there is one yet.
std::optional<std::string> writer_status() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (qtest::read_text_file((task.path() / "comm").string()) == "quorix-writer\n") {
      return qtest::read_text_file((task.path() / "status").string());
    }
  }
  return std::nullopt;
}

std::optional<std::string> blocked_requests_fault(const std::string& status) {
  const std::string field = "SigBlk:\t";
  const size_t at = status.find(field);
  if (at == std::string::npos) return "no SigBlk line";
  const unsigned long long blocked = std::stoull(status.substr(at + field.size()), nullptr, 16);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
    if ((blocked >> (signal - 1) & 1) == 0) return "signal " + std::to_string(signal) + " not blocked in the writer";
  }
  return std::nullopt;
}

// The requests to stop or change files are the loop's: the writer thread has them blocked, while
// the thread that started it (with them blocked for the start) keeps its own mask. Run in a
// process of its own, where the writer is started here.
std::optional<std::string> writer_signal_mask_fault() {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  output_writer::instance();
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
    if (sigismember(&before, signal) != sigismember(&after, signal)) return "the starting thread's mask changed";
  }
  // The writer names itself once it runs: looked for until then (a bound for a thread that never
  // comes, not a speed check).
  for (int look = 0; look < 200; ++look) {
    if (const std::optional<std::string> status = writer_status()) return blocked_requests_fault(*status);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "no thread named quorix-writer";
}


TEST(OutputWriterSignals, StopAndFileRequestsNeverReachTheWriter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child of its own, where no writer runs yet
  EXPECT_EXIT(
      {
        const std::optional<std::string> fault = writer_signal_mask_fault();
        std::fprintf(stderr, "%s", fault.value_or("ok").c_str());
        std::_Exit(fault ? 1 : 0);
      },
      testing::ExitedWithCode(0), "^ok$");
}

}  // namespace
