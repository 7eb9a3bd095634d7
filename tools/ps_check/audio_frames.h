// Audio frame headers (MPEG audio, ISO/IEC 11172-3 and 13818-3; AC-3 syncinfo, ATSC A/52) and a
// follower that finds the frame starts in the payloads of one audio stream, packet by packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"

namespace ps_check {

struct FrameHeader {
  std::size_t length = 0;  // bytes
  double ticks = 0;        // playing time, 90 kHz ticks
};

inline constexpr std::size_t kMpegHeaderSize = 4;
inline constexpr std::size_t kAc3HeaderSize = 6;

std::optional<FrameHeader> parse_mpeg_audio_header(const std::uint8_t* bytes);
std::optional<FrameHeader> parse_ac3_header(const std::uint8_t* bytes);

class FrameFollower {
 public:
  explicit FrameFollower(bool ac3) : ac3_(ac3) {}

  struct Result {
    std::vector<std::size_t> starts;  // offsets of the frames that begin in the payload
    std::vector<double> ticks;        // each one's playing time
    bool lost = false;                // an expected frame header was not there
  };
  // The next payload of the stream. Without sync, the search needs a frame header followed by
  // another one where the first one's length says (or a header whose frame runs past the payload).
  Result feed(Bytes payload);
  bool synced() const { return synced_; }
  // Bytes of the current frame still to come (0 at a frame boundary or without sync).
  std::size_t inside_frame() const { return synced_ ? pending_ : 0; }

 private:
  std::optional<FrameHeader> header_at(const std::vector<std::uint8_t>& bytes, std::size_t at) const;
  std::size_t header_size() const { return ac3_ ? kAc3HeaderSize : kMpegHeaderSize; }

  bool ac3_;
  bool synced_ = false;
  std::size_t pending_ = 0;         // synced: bytes before the next frame start
  double last_ticks_ = 0;           // playing time of the latest frame whose header was read
  std::vector<std::uint8_t> tail_;  // the last bytes of the previous payload, for split headers
};

}  // namespace ps_check
