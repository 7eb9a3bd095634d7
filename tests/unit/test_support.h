#pragma once
// Small helpers shared by the unit tests: polling for a condition that another thread brings
// about, the process's threads, and building the regex of a fatal message.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buffer_feeder.h"
#include "index/audio_scanner.h"
#include "index/video_scanner.h"
#include "index/xlist.h"
#include "base/stream_loss.h"
#include "support/chunked_source.h"

namespace pes {

// Polls until pred() holds; false after the limit. The limit only bounds a hang: a correct
// program satisfies pred long before it.
template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How long a test waits for a record a scanner should append: less than the 3 s that a scanner's
// own wait lasts at least, so that a record that does not come is reported as such, before the
// scanner's time-out ends the whole process.
inline constexpr std::chrono::milliseconds kRecordWait{1500};

// The ids of this process's threads, from /proc/self/task. Runtimes start threads of their own
// (ThreadSanitizer one at the first thread created), so tests compare sets taken at the right
// moments instead of counting.
inline std::set<int> thread_ids() {
  std::set<int> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  return ids;
}

// Threads of `now` that were not in `before`.
inline std::set<int> threads_added(const std::set<int>& before, const std::set<int>& now) {
  std::set<int> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(added, added.end()));
  return added;
}

// The threads not in `before` that are still there once the ones that ended have gone: a joined
// thread may stay listed in /proc/self/task for a moment, since the kernel wakes the join before
// it removes the thread.
inline std::set<int> threads_left(const std::set<int>& before) {
  wait_until([&] { return threads_added(before, thread_ids()).empty(); }, std::chrono::milliseconds(1000));
  return threads_added(before, thread_ids());
}

// Regex for the end of a dying process's standard error: the given lines, exactly, as the last
// ones written ("\n" separates lines inside text).
inline std::string last_lines(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::string("\\.[]{}()*+?^$|").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return "(^|\n)" + escaped + "\n$";
}

// The message of the stream_lost that action() throws, or "" when it returns.
template <typename Action>
std::string loss_message(Action action) {
  try {
    action();
  } catch (const stream_lost& loss) {
    clear_stream_loss();
    return loss.message;
  }
  return "";
}

// An access-unit record as the tests compare it.
struct Unit {
  int64_t pos;
  int32_t len;
  double pts;
  int32_t kind;
  bool operator==(const Unit&) const = default;
};

inline void PrintTo(const Unit& u, std::ostream* os) {
  *os << "{pos " << u.pos << ", len " << u.len << ", pts " << std::fixed << u.pts << ", kind " << u.kind << "}";
}

inline Unit unit_of(const xelem& e) { return Unit{e.pos, e.len, e.pts, e.kind}; }

// Takes the n oldest records off the list, as the output side does: getelem, then release.
inline std::vector<Unit> take_units(xlist& list, size_t n) {
  std::vector<Unit> units;
  for (size_t i = 0; i < n; ++i) {
    units.push_back(unit_of(list.getelem()));
    list.release();
  }
  return units;
}

// What a scanner of `type` makes of `bytes`: once through a list over a ring buffer that holds
// them all (the units, the stream id, what was printed), and once for each way of handing them
// over in chunks (1 byte, odd sizes, sizes that vary), driving the scanner itself. Every chunked
// run must give the same units, stream id and warnings: a scanner resumes where it stopped.
struct ScanResult {
  std::vector<Unit> units;
  int sid = 0;
  bool complete = false;
  int32_t count_after = -1;
  std::string printed;
  std::string chunked_disagreement;  // empty when every chunked run agreed
};

inline std::unique_ptr<stream_scanner> scanner_of(stream_kind type) {
  if (type == stream_kind::video) return std::make_unique<video_scanner>();
  return std::make_unique<audio_scanner>();
}

struct Chunking {
  size_t first;
  size_t step;  // 0: every chunk of the first size
  size_t max;
};
inline constexpr Chunking kChunkings[] = {{1, 0, 0}, {3, 0, 0}, {7, 0, 0}, {188, 0, 0}, {1, 1, 61}, {5, 7, 500}};

inline std::string chunked_disagreement(const std::vector<uint8_t>& bytes, stream_kind type, const ScanResult& whole) {
  for (const Chunking& chunking : kChunkings) {
    support::chunked_source source(bytes, 65536);
    support::collected_units sink;
    const std::unique_ptr<stream_scanner> scanner = scanner_of(type);
    testing::internal::CaptureStderr();
    support::feed_in_chunks(*scanner, source, sink, chunking.first, chunking.step, chunking.max);
    const std::string printed = testing::internal::GetCapturedStderr();
    std::vector<Unit> units;
    for (size_t i = 0; i < sink.units.size() && i < whole.units.size(); ++i) units.push_back(unit_of(sink.units[i]));
    const std::string in = " in chunks from " + std::to_string(chunking.first) + " step " + std::to_string(chunking.step);
    if (units != whole.units) return "other units" + in;
    if (sink.units.size() != static_cast<size_t>(whole.count_after)) return "another number of units" + in;
    if (sink.stream_id != whole.sid) return "another stream id" + in;
    if (printed != whole.printed) return "other warnings" + in + ": " + printed;
  }
  return "";
}

inline ScanResult scan_records(const std::vector<uint8_t>& bytes, stream_kind type, size_t expected) {
  ScanResult scan;
  CBuffer buffer(65536);
  if (!write_now(buffer, bytes)) return scan;
  testing::internal::CaptureStderr();
  {
    xlist list(buffer, type);
    list.scan();
    scan.count_after = list.count();
    scan.complete = static_cast<size_t>(scan.count_after) >= expected;
    if (scan.complete) {  // sid() would wait for a first record
      scan.sid = list.sid();
      scan.units = take_units(list, expected);
    }
  }
  scan.printed = testing::internal::GetCapturedStderr();
  if (scan.complete) scan.chunked_disagreement = chunked_disagreement(bytes, type, scan);
  return scan;
}

// Threads exist in most of these tests; a death test's child must start from a fresh process.
inline void use_threadsafe_death_tests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace pes
