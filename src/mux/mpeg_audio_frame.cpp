/*
 * Finds a frame start by two bytes: 0xFF 0xFD matches, while 0xFF 0xFB masks to 0xF8 and is passed
 * over.
 */
#include "mux/mpeg_audio_frame.h"

namespace {
constexpr uint8_t kSyncByte = 0xFF;
constexpr uint8_t kSyncMask = 0xFC;
constexpr int kTail = 4;
}  // namespace

int find_mpeg_audio_frame_start(const uint8_t* bytes, int count) {
  for (int i = 0; i < count - kTail; ++i) {
    if (bytes[i] == kSyncByte && (bytes[i + 1] & kSyncMask) == kSyncMask) return i;
  }
  return -1;
}
