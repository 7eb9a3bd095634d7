// Runs the checker on in-memory files and returns its problems as text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pack_builder.h"
#include "recording_check.h"

namespace psc_test {

struct MemoryFile {
  std::string name;
  ByteVec bytes;
};

struct CheckResult {
  std::vector<std::string> problems;  // formatted, all of them
  std::uint64_t problem_count = 0;
  ps_check::RecordingStats stats;
};

CheckResult check_recording(const std::vector<MemoryFile>& files,
                            std::optional<std::size_t> expect_streams = std::nullopt,
                            bool continuation = false, bool dvd = false);

std::string joined(const std::vector<std::string>& lines);

}  // namespace psc_test
