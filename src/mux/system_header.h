#pragma once
// The system header of the first video pack (ISO/IEC 13818-1 2.5.3.5).
#include <cstdint>

#include "base/run_settings.h"

inline constexpr int kSystemHeaderFixedSize = 12;
inline constexpr int kSystemHeaderEntrySize = 3;
inline constexpr int kSystemHeaderCapacity = kSystemHeaderFixedSize + kSystemHeaderEntrySize * kMaxStreams;

struct system_header {
  uint8_t bytes[kSystemHeaderCapacity];
  int length = 0;
};

// Starts the header for stream_count streams with the video entry; audio entries follow.
void begin_system_header(system_header& header, int stream_count);
void add_audio_entry(system_header& header, uint8_t stream_id);
