/*
 * Walks the buffer one 188-byte packet at a time and appends each packet's payload to the entry of
 * its PID, which is created at that PID's first unit start.
 */
#include "ts_reassembly.h"

namespace qtest {
namespace {
constexpr std::uint8_t kSyncByte = 0x47;
constexpr std::uint8_t kUnitStartBit = 0x40;
constexpr std::uint8_t kAdaptationBit = 0x20;
constexpr std::uint8_t kPayloadBit = 0x10;
constexpr std::size_t kHeaderBytes = 4;
}  // namespace

TsReassembly reassemble_ts(std::span<const std::uint8_t> ts) {
  TsReassembly reading;
  for (std::size_t at = 0; at + kTsPacketBytes <= ts.size(); at += kTsPacketBytes) {
    const auto packet = ts.subspan(at, kTsPacketBytes);
    if (packet[0] != kSyncByte) {
      reading.lost_sync_at = at;
      break;
    }
    const int pid = ((packet[1] & 0x1f) << 8) | packet[2];
    const bool unit_start = (packet[1] & kUnitStartBit) != 0;
    if ((packet[3] & kPayloadBit) == 0) continue;
    std::size_t payload = kHeaderBytes;
    // The length byte does not count itself: with a value of 7 the payload starts at 4 + 1 + 7 =
    // 12.
    if ((packet[3] & kAdaptationBit) != 0) payload += 1 + packet[kHeaderBytes];
    // A field that fills the packet, such as length 183 (4 + 1 + 183 = 188), leaves no payload.
    if (payload >= kTsPacketBytes) continue;
    auto found = reading.pids.find(pid);
    if (found == reading.pids.end()) {
      if (!unit_start) continue;
      found = reading.pids.emplace(pid, PidPayload{}).first;
    }
    PidPayload& stream = found->second;
    if (unit_start) stream.unit_starts.push_back(stream.bytes.size());
    stream.bytes.insert(stream.bytes.end(), packet.begin() + static_cast<std::ptrdiff_t>(payload), packet.end());
  }
  return reading;
}

}  // namespace qtest
