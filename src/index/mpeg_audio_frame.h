#pragma once
#include <cstdint>
#include <optional>

inline constexpr int kMpegAudioHeaderSize = 4;

// MPEG audio ticks per byte before any rate is measured: 192 kbit/s, 90000 / 24000.
inline constexpr double kDefaultMpegAudioTicksPerByte = 3.75;

// Index of the first MPEG audio frame start (0xFF, then a byte with its upper six bits set) among
// the first count - 4 bytes, or -1.
int find_mpeg_audio_frame_start(const uint8_t* bytes, int count);

// Length in bytes of the MPEG audio frame whose header is at bytes, or 0 when it is no valid header.
int mpeg_audio_frame_length(const uint8_t* header);

// 90 kHz ticks per byte of the stream whose frame header is at bytes (from its bitrate), or
// nothing when it is no valid header.
std::optional<double> mpeg_audio_ticks_per_byte(const uint8_t* header);

// Samples per second of the frame whose header is at bytes, or nothing when it is no valid header.
std::optional<int> mpeg_audio_sample_rate(const uint8_t* header);
