#pragma once
// Names of the stream kinds and codings in test messages.
#include <ostream>

#include "index/stream_coding.h"

inline std::ostream& operator<<(std::ostream& out, stream_kind kind) {
  switch (kind) {
    case stream_kind::detect: return out << "detect";
    case stream_kind::video: return out << "video";
    case stream_kind::audio: return out << "audio";
  }
  return out << "stream_kind " << static_cast<int>(kind);
}

inline std::ostream& operator<<(std::ostream& out, stream_coding coding) { return out << coding_name(coding); }
