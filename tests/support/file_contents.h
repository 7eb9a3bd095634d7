#pragma once
// A whole file at once, as the tests compare it.
#include <cstdint>
#include <string>
#include <vector>

namespace qtest {

// Both give an empty result when the file cannot be opened: the callers poll files that may not
// exist yet, or compare the contents, where a missing file then shows as a failed comparison.
std::string read_text_file(const std::string& path);
std::vector<std::uint8_t> read_binary_file(const std::string& path);

}  // namespace qtest
