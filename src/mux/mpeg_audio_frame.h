#pragma once
#include <cstdint>

// MPEG audio ticks per byte before any rate is measured: 192 kbit/s, 90000 / 24000.
inline constexpr double kDefaultMpegAudioTicksPerByte = 3.75;

// Index of the first MPEG audio frame start (0xFF, then a byte with its upper six bits set) among
// the first count - 4 bytes, or -1.
int find_mpeg_audio_frame_start(const uint8_t* bytes, int count);

// Length in bytes of the MPEG audio frame whose header is at bytes, or 0 when it is no valid header.
int mpeg_audio_frame_length(const uint8_t* header);
