#pragma once
// The tests' own TS -> PES reassembly, the yardstick received or indexed bytes are compared with.
// It shares no code with the recorder (src/) or the tools.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace qtest {

inline constexpr std::size_t kTsPacketBytes = 188;

// What one PID carries: the payload bytes of its TS packets from its first packet with
// payload_unit_start_indicator on, adaptation fields left out.
struct PidPayload {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> unit_starts;  // offset into bytes of each packet with a unit start
};

struct TsReassembly {
  std::map<int, PidPayload> pids;
  // Offset of the first packet without the sync byte 0x47; the reading stops there and pids
  // holds what came before.
  std::optional<std::size_t> lost_sync_at;
};

// Packets must be back to back from offset 0 (no resynchronisation); a partial packet at the end
// is left out.
TsReassembly reassemble_ts(std::span<const std::uint8_t> ts);

}  // namespace qtest
