#pragma once
// The system header (ISO/IEC 13818-1 2.5.3.5): in the first video pack, and in DVD-Video's
// navigation packs.
#include <cstdint>

#include "base/run_settings.h"

inline constexpr int kSystemHeaderFixedSize = 12;
inline constexpr int kSystemHeaderEntrySize = 3;
// Room for the entries of every stream, or of the four stream classes of a navigation pack.
inline constexpr int kSystemHeaderMaxEntries = kMaxStreams > 4 ? kMaxStreams : 4;
inline constexpr int kSystemHeaderCapacity = kSystemHeaderFixedSize + kSystemHeaderEntrySize * kSystemHeaderMaxEntries;

// P-STD_buffer_bound_scale and P-STD_buffer_size_bound: the decoder buffer a stream may fill.
struct pstd_buffer_bound {
  uint32_t scale;  // 0: units of 128 bytes, 1: units of 1024 bytes
  uint32_t size;
  constexpr int32_t bytes() const { return static_cast<int32_t>(size * (scale != 0 ? 1024 : 128)); }
};
inline constexpr pstd_buffer_bound kVideoBufferBound{1, 512};  // 512 KiB
inline constexpr pstd_buffer_bound kAudioBufferBound{0, 64};   // 8 KiB, MPEG audio and AC-3 alike
inline constexpr pstd_buffer_bound kSubpictureBufferBound{0, 416};  // 52 KiB, the sub-picture decoder's

struct system_header_entry {
  uint8_t stream_id;
  pstd_buffer_bound bound;
};

struct system_header {
  uint8_t bytes[kSystemHeaderCapacity];
  int length = 0;
  int audio_bound = 0;
  int entry_count = 0;
  system_header_entry entries[kSystemHeaderMaxEntries];
};

// Starts the header for stream_count streams with the video entry; audio entries follow.
void begin_system_header(system_header& header, int stream_count);
void add_audio_entry(system_header& header, uint8_t stream_id);
// A sub-picture stream: private stream 1's entry grows by the sub-picture buffer, and it counts
// in no audio_bound.
void add_subpicture_entry(system_header& header);
// A whole header at once: audio_bound and the entries given.
void build_system_header(system_header& header, int audio_bound, const system_header_entry* entries, int count);
