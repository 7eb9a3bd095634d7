// Per-stream counts for the summary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace ps_check {

struct StreamStats {
  std::uint64_t packs = 0;  // packs, or PES packets in --pes mode
  std::uint64_t payload_bytes = 0;
  std::uint64_t pts_count = 0;
  std::uint64_t non_rising_pts = 0;  // counted for audio only
  std::optional<std::uint64_t> first_pts;
  std::optional<std::uint64_t> last_pts;

  void add_packet(std::uint64_t payload, std::optional<std::uint64_t> pts);
};

using StreamMap = std::map<std::uint8_t, StreamStats>;

}  // namespace ps_check
