#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "pes_timestamps.h"

namespace sim {

class EventLog;

inline constexpr std::uint8_t kVideoStreamIdFirst = 0xe0;
inline constexpr std::uint8_t kVideoStreamIdLast = 0xef;

inline bool is_video(std::uint8_t stream_id) {
  return stream_id >= kVideoStreamIdFirst && stream_id <= kVideoStreamIdLast;
}

struct ServedPacket {
  std::size_t offset = 0;  // into ServedStream::bytes
  std::size_t size = 0;
  std::int64_t clock = 0;  // 27 MHz ticks after the file's first clock value
  TimestampFields timestamps;
};

struct ServedStream {
  std::uint16_t pid = 0;
  std::uint8_t stream_id = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<ServedPacket> packets;

  std::span<const std::uint8_t> packet_bytes(const ServedPacket& packet) const {
    return std::span<const std::uint8_t>(bytes).subspan(packet.offset, packet.size);
  }
};

// Everything the sessions serve, worked out once at start and then only read
// (by many threads at once, hence immutable).
class ServedMedia {
 public:
  // Throws std::runtime_error when the file cannot be read or has no PES.
  static ServedMedia load(const std::string& path, EventLog& log);
  static ServedMedia from_bytes(std::span<const std::uint8_t> file, EventLog& log);

  const ServedStream* find(std::uint16_t pid) const;
  const std::map<std::uint16_t, ServedStream>& streams() const { return streams_; }

  // What one more repetition of the file adds: to time stamps (90 kHz)
  // and to the pacing clock (27 MHz).
  std::uint64_t repetition_pts() const { return repetition_pts_; }
  std::int64_t repetition_clock() const { return repetition_clock_; }

 private:
  std::map<std::uint16_t, ServedStream> streams_;
  std::uint64_t repetition_pts_ = 0;
  std::int64_t repetition_clock_ = 0;
};

}  // namespace sim
