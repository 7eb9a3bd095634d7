// Which PES stream ids the recorder may write.
#pragma once

#include <cstdint>

#include "constants.h"

namespace ps_check {

inline bool is_mpeg_audio_id(std::uint8_t id) {
  return id >= kFirstMpegAudioId && id <= kLastMpegAudioId;
}

// MPEG audio or AC-3 in private stream 1.
inline bool is_audio_id(std::uint8_t id) {
  return is_mpeg_audio_id(id) || id == kPrivateStream1Id;
}

inline bool is_recorded_id(std::uint8_t id) {
  return id == kVideoStreamId || is_audio_id(id);
}

}  // namespace ps_check
