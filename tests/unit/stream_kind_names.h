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

inline std::ostream& operator<<(std::ostream& out, stream_coding coding) {
  switch (coding) {
    case stream_coding::mpeg_video: return out << "MPEG video";
    case stream_coding::mpeg_audio: return out << "MPEG audio";
    case stream_coding::ac3: return out << "AC-3";
    case stream_coding::teletext: return out << "teletext";
    case stream_coding::dvb_subtitles: return out << "DVB subtitles";
  }
  return out << "stream_coding " << static_cast<int>(coding);
}
