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
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/xlist.h"
#include "input/stream_loss.h"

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

// What a scanner of `type` makes of the bytes already in the buffer: waits (at most kRecordWait)
// until the list holds `expected` records, leaves room for a record that must not come, then
// takes them. Standard error is captured meanwhile.
struct ScanResult {
  std::vector<Unit> units;
  int sid = 0;
  bool complete = false;
  int32_t count_after = -1;
  std::string printed;
};

inline ScanResult scan_records(CBuffer& buffer, int32_t type, size_t expected) {
  ScanResult scan;
  testing::internal::CaptureStderr();
  {
    xlist list(&buffer, type);
    scan.complete = wait_until([&] { return static_cast<size_t>(list.count()) >= expected; }, kRecordWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // room for a record that must not come
    scan.count_after = list.count();
    if (scan.complete) {  // sid() would wait for a first record
      scan.sid = list.sid();
      scan.units = take_units(list, expected);
    }
  }
  scan.printed = testing::internal::GetCapturedStderr();
  return scan;
}

// Threads exist in most of these tests; a death test's child must start from a fresh process.
inline void use_threadsafe_death_tests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace pes
