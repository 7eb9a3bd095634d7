/*
 * Splits a transport stream held in memory into the payload bytes of each PID, and collects the
 * PCR samples of one PID. The parse loop finds the next sync byte, decodes one packet into a view
 * that points into the file, then hands that view to the collectors. Bytes are gathered for every
 * PID but the null one, and only at the end are those that don't begin with a start code left out.
 */
#include "transport_stream.h"

#include "pes_timestamps.h"

namespace sim {
namespace {

constexpr std::size_t kTsHeaderSize = 4;
constexpr std::uint8_t kUnitStartBit = 0x40;
constexpr std::uint8_t kPidHighMask = 0x1f;
constexpr std::uint8_t kAdaptationFieldBit = 0x20;
constexpr std::uint8_t kPayloadBit = 0x10;
constexpr std::uint8_t kPcrFlag = 0x10;
constexpr std::size_t kPcrFieldSize = 6;

struct PacketView {
  std::uint16_t pid = 0;
  bool unit_start = false;
  std::span<const std::uint8_t> payload;
  std::optional<std::uint64_t> pcr;
};

// `adaptation` starts at the flags byte, after adaptation_field_length.
std::optional<std::uint64_t> read_pcr(std::span<const std::uint8_t> adaptation) {
  // An adaptation field of length 0 gives an empty span, so the size test must come before the
  // flags byte is read.
  if (adaptation.size() < 1 + kPcrFieldSize || (adaptation[0] & kPcrFlag) == 0) {
    return std::nullopt;
  }
  const auto p = adaptation.subspan(1, kPcrFieldSize);
  const std::uint64_t base = (std::uint64_t{p[0]} << 25) | (std::uint64_t{p[1]} << 17) |
                             (std::uint64_t{p[2]} << 9) | (std::uint64_t{p[3]} << 1) |
                             (std::uint64_t{p[4]} >> 7);
  const std::uint64_t extension = (std::uint64_t{p[4] & 0x01u} << 8) | p[5];
  // A base of 90000 with extension 0 gives 27000000, one second of 27 MHz ticks.
  return base * kPcrExtensionModulus + extension;
}

PacketView view_packet(std::span<const std::uint8_t> packet) {
  PacketView view;
  view.pid = static_cast<std::uint16_t>(((packet[1] & kPidHighMask) << 8) | packet[2]);
  view.unit_start = (packet[1] & kUnitStartBit) != 0;
  std::size_t payload_at = kTsHeaderSize;
  if ((packet[3] & kAdaptationFieldBit) != 0) {
    const std::size_t length = packet[kTsHeaderSize];
    payload_at = kTsHeaderSize + 1 + length;
    // A length of 183 ends exactly at 188 and leaves an empty payload; 184 would reach past the
    // packet. The view returned here has neither payload nor PCR, so both collectors ignore it.
    if (payload_at > kTsPacketSize) return view;  // malformed: drop the whole packet
    view.pcr = read_pcr(packet.subspan(kTsHeaderSize + 1, length));
  }
  if ((packet[3] & kPayloadBit) != 0) view.payload = packet.subspan(payload_at);
  return view;
}

// A stray 0x47 must not count as a packet start: after lost sync, the next
// packet start is a sync byte with another one a packet further on.
bool sync_confirmed_at(std::span<const std::uint8_t> file, std::size_t at) {
  if (file[at] != kTsSyncByte) return false;
  const std::size_t next = at + kTsPacketSize;
  // The last packet has no follower to confirm it, so its own sync byte is enough.
  return next >= file.size() || file[next] == kTsSyncByte;
}

// Returns the offset of the next packet start at or after `from`.
std::size_t resync(std::span<const std::uint8_t> file, std::size_t from) {
  // One sync byte suffices here, so a damaged sync byte in the following packet doesn't cost this
  // one.
  if (from < file.size() && file[from] == kTsSyncByte) return from;  // still in sync
  while (from < file.size() && !sync_confirmed_at(file, from)) ++from;
  return from;
}

void collect_payload(std::map<std::uint16_t, PidPayload>& pids, const PacketView& view,
                     std::size_t file_offset) {
  auto found = pids.find(view.pid);
  if (found == pids.end()) {
    if (!view.unit_start) return;  // nothing before the first unit start counts
    found = pids.emplace(view.pid, PidPayload{}).first;
  }
  PidPayload& pid = found->second;
  // Must run before the insert: the current size is the offset at which the new payload will
  // begin.
  if (view.unit_start) pid.pes_starts.push_back({pid.bytes.size(), file_offset});
  pid.bytes.insert(pid.bytes.end(), view.payload.begin(), view.payload.end());
}

void collect_pcr(TransportStreamContent& content, const PacketView& view,
                 std::size_t file_offset) {
  if (!view.pcr) return;
  // The first PID with a PCR is fixed for the whole file, as samples from different clocks can't
  // be compared.
  if (!content.pcr_pid) content.pcr_pid = view.pid;
  if (*content.pcr_pid == view.pid) content.pcr_samples.push_back({file_offset, *view.pcr});
}

// Section PIDs (PAT, PMT, ...) were collected too; only PES is served.
void keep_pes_only(TransportStreamContent& content, std::map<std::uint16_t, PidPayload>& pids) {
  for (auto& [pid, payload] : pids) {
    // Collection began at a unit start, so the first bytes tell PES from sections. The payload is
    // moved, which leaves the source map's entry unusable.
    if (starts_with_start_code(payload.bytes)) content.pes_pids.emplace(pid, std::move(payload));
  }
}

}  // namespace

TransportStreamContent parse_transport_stream(std::span<const std::uint8_t> file) {
  TransportStreamContent content;
  std::map<std::uint16_t, PidPayload> pids;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t synced = resync(file, at);
    content.skipped_bytes += synced - at;
    at = synced;
    // resync never goes past the end, so this subtraction can't wrap. A tail of 100 bytes adds 100
    // to the skipped count.
    if (file.size() - at < kTsPacketSize) {
      content.skipped_bytes += file.size() - at;
      break;
    }
    const PacketView view = view_packet(file.subspan(at, kTsPacketSize));
    // Comes before the payload test because a packet with only an adaptation field can still carry
    // a PCR.
    collect_pcr(content, view, at);
    if (view.pid != kNullPid && !view.payload.empty()) collect_payload(pids, view, at);
    at += kTsPacketSize;
  }
  keep_pes_only(content, pids);
  return content;
}

}  // namespace sim
