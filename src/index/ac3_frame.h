#pragma once
// Reading the rate of an AC-3 stream from a sync frame (ATSC A/52, syncinfo).
#include <cstdint>
#include <optional>

inline constexpr int kAc3SyncInfoSize = 6;  // syncword, crc1, fscod/frmsizecod, bsid/bsmod
// 448 kbit/s: a 2880-tick frame of 1792 bytes.
inline constexpr double kDefaultAc3TicksPerByte = 45.0 / 28.0;

// 90 kHz ticks per byte of the stream whose sync frame begins at bytes, or nothing when the bytes
// do not begin an AC-3 sync frame.
std::optional<double> ac3_ticks_per_byte(const uint8_t* bytes, int count);

// Bytes of the AC-3 sync frame that begins at bytes, or 0 when none begins there.
int ac3_frame_bytes(const uint8_t* bytes, int count);

// Samples per second of the AC-3 sync frame that begins at bytes, or nothing when none begins there.
std::optional<int> ac3_sample_rate(const uint8_t* bytes, int count);
