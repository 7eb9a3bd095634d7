#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {

inline constexpr std::size_t kStartCodeSize = 3;          // 00 00 01
inline constexpr std::size_t kStreamIdAt = kStartCodeSize;
inline constexpr std::size_t kPesOptionalHeaderStart = 9; // after the flag bytes and header length
inline constexpr std::size_t kTimestampFieldSize = 5;
inline constexpr std::uint64_t kTimestampModulus = std::uint64_t{1} << 33;

// Where the PTS and DTS fields of one PES packet are, counted from the
// packet's first byte. Absent when the packet has no such field.
struct TimestampFields {
  std::optional<std::size_t> pts_at;
  std::optional<std::size_t> dts_at;
};

bool starts_with_start_code(std::span<const std::uint8_t> bytes);

// Looks only inside `pes`; a truncated or odd header yields no fields.
TimestampFields locate_timestamps(std::span<const std::uint8_t> pes);

// `field` must hold at least kTimestampFieldSize bytes.
std::uint64_t read_timestamp(std::span<const std::uint8_t> field);
// Replaces the 33 value bits (with `value` mod 2^33) and keeps the prefix
// nibble and marker bits.
void write_timestamp(std::span<std::uint8_t> field, std::uint64_t value);

// `value` - `reference` taken the short way round the 33-bit circle, so that
// a wrap inside the file does not look like a jump of 26 hours.
std::int64_t timestamp_distance(std::uint64_t value, std::uint64_t reference);

// Adds `shift` (mod 2^33) to every time stamp in `pes`.
void shift_timestamps(std::span<std::uint8_t> pes, const TimestampFields& fields,
                      std::uint64_t shift);

}  // namespace sim
