// Bounded big-endian reads: every access checks the range first, because the
// input is whatever a recorder (or a broken disk) left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ps_check {

using Bytes = std::span<const std::uint8_t>;

inline bool has_range(Bytes data, std::size_t offset, std::size_t count) {
  return offset <= data.size() && count <= data.size() - offset;
}

inline bool matches(Bytes data, std::size_t offset, Bytes expected) {
  if (!has_range(data, offset, expected.size())) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (data[offset + i] != expected[i]) return false;
  return true;
}

// True when 00 00 01 `code` starts at `offset`.
inline bool has_start_code(Bytes data, std::size_t offset, std::uint8_t code) {
  const std::uint8_t prefix[4] = {0x00, 0x00, 0x01, code};
  return matches(data, offset, prefix);
}

inline std::optional<std::uint64_t> read_be(Bytes data, std::size_t offset,
                                            std::size_t count) {
  if (count > 8 || !has_range(data, offset, count)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | data[offset + i];
  return value;
}

}  // namespace ps_check
