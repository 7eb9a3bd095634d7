/*
 * Cuts a transport stream into payload bytes per PID and compares received bytes with them. The
 * sample file is reassembled on the first request into a map that later lookups share. same_bytes
 * checks a buffer against a slice of such a stream, and find_start_code gives a position in it.
 */
#include "pes_reference.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

#include "support/file_contents.h"

namespace rx {

std::map<int, Bytes> reassemble_pes(std::span<const std::uint8_t> ts) {
  qtest::TsReassembly reading = qtest::reassemble_ts(ts);
  // ADD_FAILURE marks the test failed without returning, so the bytes gathered so far are still
  // handed back.
  if (reading.lost_sync_at) ADD_FAILURE() << "no sync byte at offset " << *reading.lost_sync_at;
  std::map<int, Bytes> streams;
  for (auto& [pid, stream] : reading.pids) streams.emplace(pid, std::move(stream.bytes));
  return streams;
}

const Bytes& sample_pes(int pid) {
  static std::once_flag once;
  static std::map<int, Bytes> streams;
  // Concurrent first callers wait here until the map is filled; it is not changed afterwards, so
  // returned references stay valid.
  std::call_once(once, [] { streams = reassemble_pes(qtest::read_binary_file(QUORIX_SAMPLE_TS)); });
  static const Bytes none;
  const auto found = streams.find(pid);
  return found == streams.end() ? none : found->second;
}

::testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& reference, std::size_t offset) {
  // Checking offset first keeps the subtraction from wrapping, and the length check keeps
  // std::mismatch inside reference: with 100 reference bytes and offset 90, 11 bytes are refused.
  if (offset > reference.size() || actual.size() > reference.size() - offset) {
    return ::testing::AssertionFailure() << actual.size() << " bytes from reference position " << offset
                                         << " run past the reference's " << reference.size() << " bytes";
  }
  const auto start = reference.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto [a, r] = std::mismatch(actual.begin(), actual.end(), start);
  if (a == actual.end()) return ::testing::AssertionSuccess();
  char values[40];
  std::snprintf(values, sizeof values, "got 0x%02x, expected 0x%02x", unsigned{*a}, unsigned{*r});
  return ::testing::AssertionFailure() << "first difference at reference position " << offset + (a - actual.begin())
                                       << " of " << actual.size() << " compared bytes: " << values;
}

std::size_t find_start_code(const Bytes& bytes, std::uint8_t code) {
  const std::uint8_t pattern[] = {0x00, 0x00, 0x01, code};
  return static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern)) - bytes.begin());
}

}  // namespace rx
