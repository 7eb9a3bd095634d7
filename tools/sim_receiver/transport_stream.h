#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace sim {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr std::uint8_t kTsSyncByte = 0x47;
inline constexpr std::uint16_t kNullPid = 0x1fff;
inline constexpr std::uint16_t kMaxPid = 0x1fff;
// PCR = base * 300 + extension, in 27 MHz ticks.
inline constexpr std::uint64_t kPcrExtensionModulus = 300;

struct PesStart {
  std::size_t stream_offset;  // where the packet starts in PidPayload::bytes
  std::size_t file_offset;    // offset of the TS packet that carries its start
};

// The bytes a PID carries, from its first unit start on, exactly as they
// appear in the TS payloads.
struct PidPayload {
  std::vector<std::uint8_t> bytes;
  std::vector<PesStart> pes_starts;
};

struct PcrSample {
  std::size_t file_offset;
  std::uint64_t value;  // 27 MHz ticks as carried, wrapping
};

struct TransportStreamContent {
  std::map<std::uint16_t, PidPayload> pes_pids;  // PIDs whose payload is PES
  std::optional<std::uint16_t> pcr_pid;          // the first PID seen with a PCR
  std::vector<PcrSample> pcr_samples;            // of pcr_pid only
  std::size_t skipped_bytes = 0;                 // lost sync, partial packet at the end
};

TransportStreamContent parse_transport_stream(std::span<const std::uint8_t> file);

}  // namespace sim
